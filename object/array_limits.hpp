// The limits an object states for its array: the largest alignment, the
// most bytes one array may hold on a target, and the lines that name them,
// built from the limits themselves.
#pragma once

#include <cstddef>
#include <cstdint>

// A line that names a limit, built as the program is compiled so that the
// number it says is the constant's own; a line too long for its block fails
// the build.
struct LimitLine {
    char text[96];
};

constexpr LimitLine limit_line(const char* before, std::uint64_t number, const char* after)
{
    LimitLine line{};
    std::size_t at = 0;
    for (; *before != '\0'; ++before)
        line.text[at++] = *before;
    char digits[20] = {};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0)
        line.text[at++] = digits[--count];
    for (; *after != '\0'; ++after)
        line.text[at++] = *after;
    line.text[at] = '\0';
    return line;
}

// The largest alignment every format can state (COFF's IMAGE_SCN_ALIGN_8192BYTES),
// and its power of two, which Mach-O and WebAssembly write.
inline constexpr std::uint32_t kLargestAlignmentPower = 13;
inline constexpr std::uint32_t kLargestAlignment = std::uint32_t{1} << kLargestAlignmentPower;

inline constexpr LimitLine kAlignedBeyondLargest =
    limit_line("the template's arrays are aligned beyond ", kLargestAlignment, " bytes");
inline constexpr LimitLine kAlignedBeyondLargestOrOdd =
    limit_line("the template's arrays are aligned beyond ", kLargestAlignment, " bytes or not to a power of two");
inline constexpr LimitLine kAlignmentOutOfRange =
    limit_line("the alignment is not a power of two from 1 to ", kLargestAlignment, "");

bool is_supported_alignment(std::uint64_t alignment);

// The power of two that alignment is, which is supported.
std::uint32_t log2_of(std::uint32_t alignment);

// The most bytes one array may hold on the target, and the target in words
// for the line that refuses more: C bounds an object by PTRDIFF_MAX (2 GiB
// less a byte on a 32-bit target, wasm32 included), and a format by its
// fields (a COFF section's size and a Mach-O section's file offset have 32
// bits).
struct ArrayLimit {
    std::uint64_t largest;
    const char* target;
};

inline constexpr std::uint64_t k32BitLargestArray = (std::uint64_t{1} << 31) - 1;
inline constexpr std::uint64_t k64BitLargestArray = (std::uint64_t{1} << 63) - 1;
