// Byte-ordered fields of an object file, written through stdio.
#include "object/byte_writer.hpp"

namespace {

// Stores the low size bytes of value in the output's byte order.
void put_unsigned(ByteWriter& output, std::uint64_t value, std::size_t size)
{
    unsigned char bytes[8];
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = output.byte_order == ByteOrder::little_endian ? i : size - 1 - i;
        bytes[i] = static_cast<unsigned char>(value >> (8 * shift));
    }
    put_bytes(output, bytes, size);
}

std::uint64_t load_unsigned(const unsigned char* bytes, std::size_t size, ByteOrder byte_order)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = byte_order == ByteOrder::little_endian ? i : size - 1 - i;
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * shift);
    }
    return value;
}

}  // namespace

const char* open_byte_writer(ByteWriter& output, std::FILE* file, ByteOrder byte_order)
{
    output = ByteWriter{file, byte_order, 0, false};
    return file == nullptr ? "cannot create the object file" : nullptr;
}

const char* close_byte_writer(ByteWriter& output)
{
    const bool flushed = std::fflush(output.file) == 0;
    output.file = nullptr;
    return output.failed || !flushed ? "cannot write the object file" : nullptr;
}

void put_u8(ByteWriter& output, std::uint8_t value)
{
    put_unsigned(output, value, 1);
}

void put_u16(ByteWriter& output, std::uint16_t value)
{
    put_unsigned(output, value, 2);
}

void put_u32(ByteWriter& output, std::uint32_t value)
{
    put_unsigned(output, value, 4);
}

void put_u64(ByteWriter& output, std::uint64_t value)
{
    put_unsigned(output, value, 8);
}

void put_address(ByteWriter& output, AddressSize address_size, std::uint64_t value)
{
    if (address_size == AddressSize::bits64)
        put_u64(output, value);
    else
        put_u32(output, static_cast<std::uint32_t>(value));
}

void put_bytes(ByteWriter& output, const void* bytes, std::size_t size)
{
    if (output.failed || size == 0)
        return;
    if (output.file != nullptr && std::fwrite(bytes, 1, size, output.file) != size)
        output.failed = true;
    output.offset += size;
}

void put_zeros_to(ByteWriter& output, std::uint64_t offset)
{
    static const unsigned char zeros[256] = {};
    while (!output.failed && output.offset < offset) {
        const std::uint64_t gap = offset - output.offset;
        put_bytes(output, zeros, gap < sizeof zeros ? static_cast<std::size_t>(gap) : sizeof zeros);
    }
}

std::uint16_t load_u16(const unsigned char* bytes, ByteOrder byte_order)
{
    return static_cast<std::uint16_t>(load_unsigned(bytes, 2, byte_order));
}

std::uint32_t load_u32(const unsigned char* bytes, ByteOrder byte_order)
{
    return static_cast<std::uint32_t>(load_unsigned(bytes, 4, byte_order));
}

std::uint64_t load_u64(const unsigned char* bytes, ByteOrder byte_order)
{
    return load_unsigned(bytes, 8, byte_order);
}

std::uint64_t load_word(const unsigned char* bytes, bool wide, ByteOrder byte_order)
{
    return wide ? load_u64(bytes, byte_order) : load_u32(bytes, byte_order);
}
