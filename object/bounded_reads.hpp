// Reading a template's bytes within their bounds: the checks every reader
// makes before it follows an offset, and the names it compares.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether [offset, offset + length) lies within the first extent bytes, without overflow.
inline bool within(std::uint64_t extent, std::uint64_t offset, std::uint64_t length)
{
    return offset <= extent && length <= extent - offset;
}

// Whether the size bytes at bytes begin with the prefix_size bytes of prefix.
bool begins_with(const void* bytes, std::size_t size, const void* prefix, std::size_t prefix_size);

// The same for a NUL-ended prefix, its NUL left out.
bool begins_with(const void* bytes, std::size_t size, const char* prefix);

// A NUL-ended name at offset in a string table of table_size bytes, which
// lies within the template; false when the name does not end within it.
bool string_in_table(const unsigned char* table, std::uint64_t table_size, std::uint64_t offset, const char*& name,
                     std::size_t& name_size);

// The length of a name in a fixed field of field_size bytes, NUL-padded when shorter.
std::size_t padded_name_size(const char* field, std::size_t field_size);

// Whether name, of name_size bytes, is wanted.
bool is_name(const char* name, std::size_t name_size, const char* wanted);
