// ResourceArgs and the resource header: the type and identifier taken from
// resstamp's arguments, and the 8 bytes stamped in front of the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/output_stream.hpp"

struct ResourceArgs {
    std::array<unsigned char, 2> type;
    std::int32_t id;  // only its low 16 bits reach the file
};

// What the usage line shows: two blanks for the type, 0 for the id.
inline constexpr ResourceArgs kStartingResourceArgs{{0x20, 0x20}, 0};

inline constexpr std::size_t kResourceHeaderSize = 8;

// Takes the type from entry 3 and the identifier from entry 4. Never fails.
ResourceArgs parse_resource_args(char** arguments);

// The two type bytes as they stand; a one-byte argument gives 0 as the second,
// an empty one 0 for both. Never reads past the argument's terminating NUL.
std::array<unsigned char, 2> take_resource_type(const char* text);

// Decimal conversion without error reporting: leading white space, one
// optional sign, digits until the first other byte, 32-bit wrap-around.
std::int32_t convert_identifier(const char* text);

// Fills the header room (the 8 bytes in front of the n data bytes) and hands
// header and data to the stream in one write.
//   offset 0  magic       0x46 0x52 ("FR")
//   offset 2  type        the two type bytes
//   offset 4  paragraphs  (n + 23) >> 4: file length n + 8 in 16-byte units, rounded up
//   offset 6  id          low 16 bits of the identifier
// 16-bit fields are little-endian whatever the host's byte order.
void write_resource(OutputStream& output, unsigned char* buffer, std::int32_t n, ResourceArgs args);
