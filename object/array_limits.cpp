// The alignments an object can state.
#include "object/array_limits.hpp"

// Checks alignments against the limit and finds a supported one's exponent.
bool is_supported_alignment(std::uint64_t alignment)
{
    // Zero would pass the bit test, hence the lower bound.
    return alignment >= 1 && alignment <= kLargestAlignment && (alignment & (alignment - 1)) == 0;
}

std::uint32_t log2_of(std::uint32_t alignment)
{
    std::uint32_t power = 0;
    // For 8 this stops at 3.
    while ((std::uint32_t{1} << power) < alignment)
        ++power;
    return power;
}
