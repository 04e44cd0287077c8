// Where one array goes in its object: the section, symbol and alignment the
// template's placements give an array of its size and access.
#pragma once

#include <cstdint>

#include "object/array_object.hpp"
#include "object/object_target.hpp"

struct ArrayPlacement {
    const char* section_name;  // the base; followed by "." and the array's name when named_after_array
    bool named_after_array;
    std::uint32_t section_type;
    std::uint64_t section_flags;
    std::uint32_t alignment;
    std::uint8_t symbol_info;
    std::uint8_t symbol_other;
    std::uint16_t symbol_desc;
};

// The section and symbol of the held class whose arrays are the largest not
// larger than the array, and the alignment of the held class whose arrays
// are the smallest not smaller (the largest held beyond them): compilers
// raise an array's alignment with its size, so the alignment is never below
// the one the compiler gives the array itself; never below the minimum either.
ArrayPlacement place_array(const ObjectTarget& target, const ArrayObject& array);
