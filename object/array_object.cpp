// An array's bytes written into its object, from memory or from their source.
#include "object/array_object.hpp"

void put_array_bytes(ByteWriter& output, const ArrayObject& array)
{
    if (array.source == nullptr) {
        put_bytes(output, array.bytes, static_cast<std::size_t>(array.size));
        return;
    }
    // Pieces of 1 MiB: with 64 KiB the reads and writes of a large array
    // took half as long again; the kernel's own copy (copy_file_range)
    // took longer still on a file system that cannot share the blocks.
    static unsigned char block[std::size_t{1} << 20];
    std::uint64_t left = array.size;
    while (left > 0 && !output.failed) {
        const std::size_t wanted = left < sizeof block ? static_cast<std::size_t>(left) : sizeof block;
        const std::size_t got = array.source->next(array.source->context, block, wanted);
        if (got == 0 || got > wanted) {
            output.failed = true;
            return;
        }
        put_bytes(output, block, got);
        left -= got;
    }
}
