// Parsing resstamp's arguments and writing the stamped resource file.
#include "resstamp/resource.hpp"

namespace {

bool is_white_space(unsigned char byte)
{
    // The range from '\t' to '\r' is bytes 9 to 13, which takes in line feed, vertical tab and
    // form feed.
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

void store_little_endian_16(unsigned char* field, std::uint32_t value)
{
    field[0] = static_cast<unsigned char>(value & 0xFF);
    field[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

}  // namespace

std::array<unsigned char, 2> take_resource_type(const char* text)
{
    const auto first = static_cast<unsigned char>(text[0]);
    const auto second = first == 0 ? static_cast<unsigned char>(0) : static_cast<unsigned char>(text[1]);
    return {first, second};
}

std::int32_t convert_identifier(const char* text)
{
    const auto* next = reinterpret_cast<const unsigned char*>(text);
    while (is_white_space(*next))
        ++next;
    // One sign at most is skipped: "-+5" stops at the plus with no digits read and gives 0.
    const bool negative = *next == '-';
    if (*next == '-' || *next == '+')
        ++next;
    // Unsigned arithmetic wraps modulo 2^32 by definition; signed would overflow.
    std::uint32_t value = 0;
    while (*next >= '0' && *next <= '9') {
        // Excess digits wrap instead of stopping the loop: "4294967297" gives 1.
        value = value * 10U + static_cast<std::uint32_t>(*next - '0');
        ++next;
    }
    if (negative)
        value = 0U - value;
    return static_cast<std::int32_t>(value);
}

ResourceArgs parse_resource_args(char** arguments)
{
    return ResourceArgs{take_resource_type(arguments[3]), convert_identifier(arguments[4])};
}

void write_resource(OutputStream& output, unsigned char* buffer, std::int32_t n, ResourceArgs args)
{
    const auto data_size = static_cast<std::uint32_t>(n);
    buffer[0] = 0x46;
    buffer[1] = 0x52;
    buffer[2] = args.type[0];
    buffer[3] = args.type[1];
    // With n = 9 the file is 17 bytes, and (9 + 23) >> 4 gives 2 units; the field keeps the low 16
    // bits of the count.
    store_little_endian_16(buffer + 4, (data_size + 23U) >> 4);
    // An id of -1 is stored as FF FF, and 65537 as 01 00.
    store_little_endian_16(buffer + 6, static_cast<std::uint32_t>(args.id));
    // The data must already lie at buffer + 8, since only the header is filled in here.
    put_block(output, reinterpret_cast<const char*>(buffer), kResourceHeaderSize + data_size);
}
