// Where one array goes, by the template's placements of its size classes.
#include "object/array_placement.hpp"

#include <cstddef>

namespace {

// Of the classes the template holds, the one whose arrays are the largest not
// larger than size (the smallest class for an empty array): a threshold is
// passed at one size, so an array takes the section of this class where the
// next class held takes the same; where the two differ the threshold lies
// between them unseen, and the smaller size's section is the safe one: small
// or near data may be reached the general way, never the other way round.
std::size_t section_class_of(const TemplatePlacement (&placements)[kSizeClassCount], std::size_t size)
{
    std::size_t chosen = 0;
    for (std::size_t size_class = 1; size_class < kSizeClassCount && class_size(size_class) <= size; ++size_class) {
        if (placements[size_class].found)
            chosen = size_class;
    }
    return chosen;
}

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
