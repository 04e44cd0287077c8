// What the template's arrays say of where the compiler places an array of
// each size class, and where one array goes by them.
#include "object/object_target.hpp"

#include <cstring>

namespace {

bool begins_with_text(const char* text, std::size_t size, const char* prefix)
{
    const std::size_t prefix_size = std::strlen(prefix);
    return size >= prefix_size && std::memcmp(text, prefix, prefix_size) == 0;
}

// The classes above 256 bytes, in the order of their indexes after 256.
constexpr std::size_t kSmallClassCount = 256;
constexpr std::size_t kLargeClassSizes[kSizeClassCount - kSmallClassCount] = {65536, 65537};

}  // namespace

std::size_t class_size(std::size_t size_class)
{
    return size_class < kSmallClassCount ? size_class + 1 : kLargeClassSizes[size_class - kSmallClassCount];
}

bool is_required_class(std::size_t size_class)
{
    const std::size_t size = class_size(size_class);
    return size <= kSmallClassCount && (size & (size - 1)) == 0;
}

std::size_t section_class_of(const TemplatePlacement (&placements)[kSizeClassCount], std::size_t size)
{
    std::size_t chosen = 0;
    for (std::size_t size_class = 1; size_class < kSizeClassCount && class_size(size_class) <= size; ++size_class) {
        if (placements[size_class].found)
            chosen = size_class;
    }
    return chosen;
}

bool template_array_of(const char* name, std::size_t name_size, DataAccess& access, std::size_t& size_class)
{
    if (!begins_with_text(name, name_size, kTemplateArrayPrefix))
        return false;
    std::size_t at = std::strlen(kTemplateArrayPrefix);
    access = DataAccess::writable;
    if (begins_with_text(name + at, name_size - at, kTemplateConstPrefix)) {
        access = DataAccess::read_only;
        at += std::strlen(kTemplateConstPrefix);
    }
    // The size in decimal, with no leading zero: one of the classes.
    if (at == name_size || name[at] == '0' || name_size - at > 5)
        return false;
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
    for (size_class = kSmallClassCount; size_class < kSizeClassCount; ++size_class) {
        if (class_size(size_class) == size)
            return true;
    }
    return false;
}

bool string_in_table(const unsigned char* table, std::uint64_t table_size, std::uint64_t offset, const char*& name,
                     std::size_t& name_size)
{
    if (offset >= table_size)
        return false;
    name = reinterpret_cast<const char*>(table + offset);
    const void* end = std::memchr(name, '\0', static_cast<std::size_t>(table_size - offset));
    if (end == nullptr)
        return false;
    name_size = static_cast<std::size_t>(static_cast<const char*>(end) - name);
    return true;
}

std::size_t padded_name_size(const char* field, std::size_t field_size)
{
    const void* end = std::memchr(field, '\0', field_size);
    return end == nullptr ? field_size : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

const char* check_template_arrays(const ObjectTarget& target)
{
    for (const TemplatePlacement(&placements)[kSizeClassCount] : target.placements) {
        for (std::size_t size_class = 0; size_class < kSizeClassCount; ++size_class) {
            const TemplatePlacement& placement = placements[size_class];
            if (placement.found || !is_required_class(size_class))
                continue;
            if (target.local_arrays)
                return "the template's arrays are not global symbols (static or weak), which no other object can "
                       "take for its own: compile the template source as it is";
            return "the template lacks the arrays datatools_template_N and datatools_template_const_N of "
                   "N = 1, 2, 4 ... 256 bytes: compile it from the template source in datatools-run(1)";
        }
    }
    return nullptr;
}

bool is_name(const char* name, std::size_t name_size, const char* wanted)
{
    return name_size == std::strlen(wanted) && std::memcmp(name, wanted, name_size) == 0;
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
    placement.named_after_array = name_size > array_name_size + 1 && name[name_size - array_name_size - 1] == '.' &&
                                  std::memcmp(name + name_size - array_name_size, array_name, array_name_size) == 0;
    const std::size_t base_size = placement.named_after_array ? name_size - array_name_size - 1 : name_size;
    if (base_size >= kSectionNameCapacity)
        return false;
    std::memset(placement.section_name, 0, sizeof placement.section_name);
    std::memcpy(placement.section_name, name, base_size);
    return true;
}

bool is_supported_alignment(std::uint64_t alignment)
{
    return alignment >= 1 && alignment <= kLargestAlignment && (alignment & (alignment - 1)) == 0;
}

std::uint32_t log2_of(std::uint32_t alignment)
{
    std::uint32_t power = 0;
    while ((std::uint32_t{1} << power) < alignment)
        ++power;
    return power;
}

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

namespace {

// Of the classes the template holds, the one whose arrays are the smallest
// not smaller than size, or the largest held.
std::size_t alignment_class_of(const TemplatePlacement (&placements)[kSizeClassCount], std::size_t size)
{
    std::size_t chosen = 0;
    for (std::size_t size_class = 0; size_class < kSizeClassCount; ++size_class) {
        if (!placements[size_class].found)
            continue;
        chosen = size_class;
        if (class_size(size_class) >= size)
            break;
    }
    return chosen;
}

}  // namespace

ArrayPlacement place_array(const ObjectTarget& target, const ArrayObject& array)
{
    const auto& placements = placements_of(target, array.access);
    const TemplatePlacement& section_source = placements[section_class_of(placements, array.size)];
    const TemplatePlacement& alignment_source = placements[alignment_class_of(placements, array.size)];
    std::uint32_t alignment = array.minimum_alignment;
    if (section_source.alignment > alignment)
        alignment = section_source.alignment;
    if (alignment_source.alignment > alignment)
        alignment = alignment_source.alignment;
    return ArrayPlacement{section_source.section_name,
                          section_source.named_after_array,
                          section_source.section_type,
                          section_source.section_flags,
                          alignment,
                          section_source.symbol_info,
                          section_source.symbol_other,
                          section_source.symbol_desc};
}
