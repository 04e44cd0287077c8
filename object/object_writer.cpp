// Where an array goes in its object, from the template's size classes, and
// the writer for the template's format.
#include "object_writer.hpp"

namespace {

// Of the classes the template holds, the one whose arrays are the smallest
// not smaller than size, or the largest held.
std::size_t alignment_class_of(const ProbePlacement (&placements)[kSizeClassCount], std::size_t size)
{
    // Class 0 stands when no class is held. It is a required class, so once check_template_arrays
    // has passed it names a real placement.
    std::size_t chosen = 0;
    for (std::size_t size_class = 0; size_class < kSizeClassCount; ++size_class) {
        if (!placements[size_class].found)
            continue;
        // Taken before the size is compared, so a loop that runs out leaves the largest class
        // held. With 1, 2, 4 ... 256 held, 100 bytes stop at the 128-byte class and 300 bytes end
        // with the 256-byte class.
        chosen = size_class;
        if (class_size(size_class) >= size)
            break;
    }
    return chosen;
}

}  // namespace

ArrayPlacement place_array(const ObjectTarget& target, const ArrayObject& array)
{
    const auto& placements = target.placements[array.access == DataAccess::read_only ? 1 : 0];
    // The two sources can differ: with just the powers of two held, a 100-byte array takes section
    // and symbol from the 64-byte class and looks to the 128-byte class for alignment.
    const ProbePlacement& section_source = placements[section_class_of(placements, array.size)];
    const ProbePlacement& alignment_source = placements[alignment_class_of(placements, array.size)];
    std::uint32_t alignment = array.minimum_alignment;
    if (section_source.alignment > alignment)
        alignment = section_source.alignment;
    if (alignment_source.alignment > alignment)
        alignment = alignment_source.alignment;
    // section_name points into target, so the placement must not outlive it.
    return ArrayPlacement{section_source.section_name,
                          section_source.named_after_array,
                          section_source.section_type,
                          section_source.section_flags,
                          alignment,
                          section_source.symbol_info,
                          section_source.symbol_other};
}

void put_array_bytes(ByteWriter& output, const ArrayObject& array)
{
    if (array.source == nullptr) {
        put_bytes(output, array.bytes, static_cast<std::size_t>(array.size));
        return;
    }
    // Static, which keeps 64 KiB off the stack; calls share it, so two must not overlap.
    static unsigned char block[65536];
    std::uint64_t left = array.size;
    while (left > 0 && !output.failed) {
        // 70000 bytes are asked for as 65536 and then 4464. A source may give fewer than wanted;
        // the loop then asks for the rest.
        const std::size_t wanted = left < sizeof block ? static_cast<std::size_t>(left) : sizeof block;
        const std::size_t got = array.source->next(array.source->context, block, wanted);
        // A count above wanted would make put_bytes read past the block and left wrap round below
        // zero.
        if (got == 0 || got > wanted) {
            output.failed = true;
            return;
        }
        put_bytes(output, block, got);
        left -= got;
    }
}

bool is_supported_alignment(std::uint64_t alignment)
{
    // The lower bound keeps out 0, which would pass the bit test. 16 & 15 is 0 and passes; 24 & 23
    // is 16 and fails.
    return alignment >= 1 && alignment <= kLargestAlignment && (alignment & (alignment - 1)) == 0;
}

ArrayLimit array_limit(const ObjectTarget& target)
{
    constexpr std::uint64_t k32BitLargest = (std::uint64_t{1} << 31) - 1;
    constexpr std::uint64_t k64BitLargest = (std::uint64_t{1} << 63) - 1;
    const bool wide = target.address_size == AddressSize::bits64;
    switch (target.format) {
    case ObjectFormat::elf:
        return wide ? ArrayLimit{k64BitLargest, "a 64-bit ELF target"}
                    : ArrayLimit{k32BitLargest, "a 32-bit ELF target"};
    case ObjectFormat::coff:
        // With 64-bit pointers the size field is the tighter bound, 4294967295 bytes; with 32-bit
        // ones the object bound of 2147483647 is.
        return wide ? ArrayLimit{UINT32_MAX, "a 64-bit COFF target, whose section sizes have 32 bits"}
                    : ArrayLimit{k32BitLargest, "a 32-bit COFF target"};
    case ObjectFormat::macho:
        return wide ? ArrayLimit{UINT32_MAX, "a 64-bit Mach-O target, whose section offsets have 32 bits"}
                    : ArrayLimit{k32BitLargest, "a 32-bit Mach-O target"};
    case ObjectFormat::wasm:
        return target.wasm.memory64 ? ArrayLimit{k64BitLargest, "a wasm64 target"}
                                    : ArrayLimit{k32BitLargest, "a wasm32 target"};
    }
    return ArrayLimit{0, "an unknown target"};
}

const char* write_object_file(const char* path, const ObjectTarget& target, const ArrayObject& array)
{
    if (!is_supported_alignment(array.minimum_alignment))
        return "the alignment is not a power of two from 1 to 8192";
    if (array.name[0] == '\0')
        return "the array has no name";
    // place_array falls back on class 0 without looking at found, so the required classes must be
    // known to be there before a writer runs.
    if (const char* problem = check_template_arrays(target))
        return problem;
    switch (target.format) {
    case ObjectFormat::elf:
        return write_elf_object(path, target, array);
    case ObjectFormat::coff:
        return write_coff_object(path, target, array);
    case ObjectFormat::macho:
        return write_macho_object(path, target, array);
    case ObjectFormat::wasm:
        return write_wasm_object(path, target, array);
    }
    return "the template's format is unknown";
}
