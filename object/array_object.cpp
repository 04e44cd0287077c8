// An array's bytes written into its object, from memory or from their source.
#include "object/array_object.hpp"

#include <cstdint>
#include <cstdlib>

void put_array_bytes(ByteWriter& output, const ArrayObject& array)
{
    if (array.source == nullptr) {
        put_bytes(output, array.bytes, static_cast<std::size_t>(array.size));
        return;
    }
    // Pieces of 1 MiB: with 64 KiB the reads and writes of a large array
    // took half as long again; the kernel's own copy (copy_file_range)
    // took longer still on a file system that cannot share the blocks. On
    // the heap and no larger than the array, so that a small array's step
    // has no untouched static megabyte for a leak checker to read at exit.
    constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    static unsigned char* block = nullptr;
    static std::size_t capacity = 0;
    const std::size_t wanted_capacity = array.size < kPieceSize ? static_cast<std::size_t>(array.size) : kPieceSize;
    // Aligned to a page, by hand on every system: copies to and from the
    // page cache at an address 16 bytes past one, where malloc puts a large
    // block, took half as long again.
    constexpr std::size_t kPage = 4096;
    if (wanted_capacity > capacity) {
        static void* allocated = nullptr;
        void* const grown = std::malloc(wanted_capacity + kPage);
        if (grown == nullptr) {
            output.failed = true;
            return;
        }
        std::free(allocated);
        allocated = grown;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(grown);
        block = static_cast<unsigned char*>(grown) + (kPage - start % kPage) % kPage;
        capacity = wanted_capacity;
    }
    std::uint64_t left = array.size;
    while (left > 0 && !output.failed) {
        const std::size_t wanted = left < capacity ? static_cast<std::size_t>(left) : capacity;
        const std::size_t got = array.source->next(array.source->context, block, wanted);
        if (got == 0 || got > wanted) {
            output.failed = true;
            return;
        }
        put_bytes(output, block, got);
        left -= got;
    }
}
