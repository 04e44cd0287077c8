// read_template on arbitrary bytes: no read outside them, and a template it
// takes gives every array class a placement an object can state.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_sink.hpp"
#include "object/array_placement.hpp"
#include "object/object_file.hpp"

namespace {

bool holds_name(const char* name)
{
    return std::memchr(name, '\0', kSectionNameCapacity) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ObjectTarget& target = held_target();
    if (read_template(data, size, target) != nullptr)
        return 0;
    FUZZ_CHECK(target.copied_count <= kCopiedSectionCapacity);
    FUZZ_CHECK(target.copied_size <= kCopiedBytesCapacity);
    for (std::size_t i = 0; i < target.copied_count; ++i) {
        FUZZ_CHECK(holds_name(target.copied[i].name));
        FUZZ_CHECK(target.copied[i].offset + target.copied[i].size <= target.copied_size);
        // The object pads up to it: an alignment beyond what it can state would
        // make it as large as the alignment.
        FUZZ_CHECK(target.copied[i].alignment == 0 || is_supported_alignment(target.copied[i].alignment));
    }
    for (const TemplatePlacement(&placements)[kSizeClassCount] : target.placements) {
        for (std::size_t size_class = 0; size_class < kSizeClassCount; ++size_class) {
            const TemplatePlacement& placement = placements[size_class];
            FUZZ_CHECK(placement.found || !is_required_class(size_class));
            if (!placement.found)
                continue;
            FUZZ_CHECK(holds_name(placement.section_name));
            FUZZ_CHECK(is_supported_alignment(placement.alignment));
            // Mach-O: the writer splits segment and section at the comma.
            FUZZ_CHECK(target.format != ObjectFormat::macho || std::strchr(placement.section_name, ',') != nullptr);
        }
    }
    FUZZ_CHECK(target.macho.platform_commands_size <= kPlatformCommandCapacity);
    for (const std::size_t size_of_array : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{65535},
                                            std::size_t{65537}, std::size_t{1} << 20}) {
        const ArrayObject array{"a", nullptr, size_of_array, DataAccess::read_only, 1};
        FUZZ_CHECK(is_supported_alignment(place_array(target, array).alignment));
    }
    return 0;
}
