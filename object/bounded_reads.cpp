// The bounds and name checks of the template readers.
#include "object/bounded_reads.hpp"

#include <cstring>

bool begins_with(const void* bytes, std::size_t size, const void* prefix, std::size_t prefix_size)
{
    return size >= prefix_size && std::memcmp(bytes, prefix, prefix_size) == 0;
}

bool begins_with(const void* bytes, std::size_t size, const char* prefix)
{
    return begins_with(bytes, size, prefix, std::strlen(prefix));
}

bool string_in_table(const unsigned char* table, std::uint64_t table_size, std::uint64_t offset, const char*& name,
                     std::size_t& name_size)
{
    if (offset >= table_size)
        return false;
    name = reinterpret_cast<const char*>(table + offset);
    const void* end = std::memchr(name, '\0', static_cast<std::size_t>(table_size - offset));
    if (end == nullptr)
        return false;
    name_size = static_cast<std::size_t>(static_cast<const char*>(end) - name);
    return true;
}

std::size_t padded_name_size(const char* field, std::size_t field_size)
{
    const void* end = std::memchr(field, '\0', field_size);
    return end == nullptr ? field_size : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

bool is_name(const char* name, std::size_t name_size, const char* wanted)
{
    return name_size == std::strlen(wanted) && std::memcmp(name, wanted, name_size) == 0;
}
