// The template's size classes, and the names by which its arrays are known.
#include "object/object_target.hpp"

#include <cstring>

#include "object/bounded_reads.hpp"

namespace {

// The classes above 256 bytes, in the order of their indexes after 256.
constexpr std::size_t kSmallClassCount = 256;
// Indexed by class less 256, so class 256 is 65536 bytes and class 257 is 65537. The length
// follows kSizeClassCount: a count raised without a new size here leaves a zero entry.
constexpr std::size_t kLargeClassSizes[kSizeClassCount - kSmallClassCount] = {65536, 65537};

}  // namespace

std::size_t class_size(std::size_t size_class)
{
    // Class 0 is 1 byte and class 255 is 256 bytes. The caller keeps size_class below
    // kSizeClassCount, since nothing here checks it.
    return size_class < kSmallClassCount ? size_class + 1 : kLargeClassSizes[size_class - kSmallClassCount];
}

bool is_required_class(std::size_t size_class)
{
    const std::size_t size = class_size(size_class);
    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95
    // is 64. The first test keeps out 65536, a power of two as well.
    return size <= kSmallClassCount && (size & (size - 1)) == 0;
}

bool template_array_of(const char* name, std::size_t name_size, DataAccess& access, std::size_t& size_class)
{
    if (!begins_with(name, name_size, kTemplateArrayPrefix))
        return false;
    std::size_t at = std::strlen(kTemplateArrayPrefix);
    // Written before the size is parsed, so access and size_class mean something only when the
    // result is true.
    access = DataAccess::writable;
    if (begins_with(name + at, name_size - at, kTemplateConstPrefix)) {
        access = DataAccess::read_only;
        at += std::strlen(kTemplateConstPrefix);
    }
    // The size in decimal, with no leading zero: one of the classes.
    if (at == name_size || name[at] == '0' || name_size - at > 5)
        return false;
    // At most five digits remain, so the sum cannot overflow, and the first is not zero, so size -
    // 1 below cannot wrap: "const_16" ends as read_only and class 15.
    std::size_t size = 0;
    for (; at < name_size; ++at) {
        if (name[at] < '0' || name[at] > '9')
            return false;
        size = size * 10 + static_cast<std::size_t>(name[at] - '0');
    }
    if (size <= kSmallClassCount) {
        size_class = size - 1;
        return true;
    }
    // The result itself is the loop's counter: a match leaves it at the class, while a size such
    // as 300 runs it up to kSizeClassCount.
    for (size_class = kSmallClassCount; size_class < kSizeClassCount; ++size_class) {
        if (class_size(size_class) == size)
            return true;
    }
    return false;
}

const char* check_template_arrays(const ObjectTarget& target)
{
    for (const TemplatePlacement(&placements)[kSizeClassCount] : target.placements) {
        for (std::size_t size_class = 0; size_class < kSizeClassCount; ++size_class) {
            const TemplatePlacement& placement = placements[size_class];
            if (placement.found || !is_required_class(size_class))
                continue;
            // Asked only once a required array is missing, so a static array beside a complete
            // global set is no error.
            if (target.local_arrays)
                return "the template's arrays are not global symbols (static or weak), which no other object can "
                       "take for its own: compile the template source as it is";
            return "the template lacks the arrays datatools_template_N and datatools_template_const_N of "
                   "N = 1, 2, 4 ... 256 bytes: compile it from the template source in datatools-run(1)";
        }
    }
    return nullptr;
}

const TemplatePlacement (&placements_of(const ObjectTarget& target, DataAccess access))[kSizeClassCount]
{
    return target.placements[access_index(access)];
}

// The readers fill the placement through the reference, so target cannot be const.
// cppcheck-suppress constParameter
TemplatePlacement& placement_of(ObjectTarget& target, DataAccess access, std::size_t size_class)
{
    return target.placements[access_index(access)][size_class];
}

bool take_section_name(TemplatePlacement& placement, const char* name, std::size_t name_size, const char* array_name,
                       std::size_t array_name_size)
{
    // The length test comes first, as it keeps the subtractions from wrapping and the base from
    // being empty. For ".data.foo" and the array "foo", the '.' is found at 9 - 3 - 1 = 5, which
    // leaves ".data".
    placement.named_after_array = name_size > array_name_size + 1 && name[name_size - array_name_size - 1] == '.' &&
                                  std::memcmp(name + name_size - array_name_size, array_name, array_name_size) == 0;
    const std::size_t base_size = placement.named_after_array ? name_size - array_name_size - 1 : name_size;
    if (base_size >= kSectionNameCapacity)
        return false;
    // The copy brings no terminator; the cleared bytes after it end the name, which is why a base
    // may have at most 63 characters.
    std::memset(placement.section_name, 0, sizeof placement.section_name);
    std::memcpy(placement.section_name, name, base_size);
    return true;
}
