// Writing an object file's fields through a stdio stream in its target's byte order,
// and reading them back from a template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum class ByteOrder { little_endian, big_endian };

// The width of a file's address and size fields: ELF's class, Mach-O's
// 32- or 64-bit header.
enum class AddressSize { bits32, bits64 };

// An object file being written. A failed write is remembered and reported
// when the file is closed, so that the writers stay straight lines.
struct ByteWriter {
    std::FILE* file;  // nullptr: the bytes are only counted, to size a part by the code that writes it
    ByteOrder byte_order;
    std::uint64_t offset;  // bytes written so far
    bool failed;
};

// Starts writing at the stream's current place; the caller opened it and closes it.
const char* open_byte_writer(ByteWriter& output, std::FILE* file, ByteOrder byte_order);

// nullptr, or the reason when any write or the flush failed.
const char* close_byte_writer(ByteWriter& output);

void put_u8(ByteWriter& output, std::uint8_t value);
void put_u16(ByteWriter& output, std::uint16_t value);
void put_u32(ByteWriter& output, std::uint32_t value);
void put_u64(ByteWriter& output, std::uint64_t value);
// An address or size field, 4 or 8 bytes wide.
void put_address(ByteWriter& output, AddressSize address_size, std::uint64_t value);

// Bytes as they stand, in any number: a name goes out from its own pointer.
void put_bytes(ByteWriter& output, const void* bytes, std::size_t size);

// Zero bytes up to offset: every gap between the parts of a file is zero.
void put_zeros_to(ByteWriter& output, std::uint64_t offset);

std::uint16_t load_u16(const unsigned char* bytes, ByteOrder byte_order);
std::uint32_t load_u32(const unsigned char* bytes, ByteOrder byte_order);
std::uint64_t load_u64(const unsigned char* bytes, ByteOrder byte_order);
// An address or size field: 8 bytes when wide, else 4.
std::uint64_t load_word(const unsigned char* bytes, bool wide, ByteOrder byte_order);

inline std::uint64_t round_up(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
