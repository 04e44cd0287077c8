// What the fuzz targets share beyond the stream helpers: argument text from
// raw bytes, and the check that ends a fuzz run with a report when a property
// fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/stream_support.hpp"

// The bytes from begin up to end or to the first NUL, whichever comes first:
// what a command-line argument made of these bytes would hold.
inline std::string argument_text(const std::uint8_t* begin, const std::uint8_t* end)
{
    return std::string(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(std::find(begin, end, 0)));
}

// Reports a failed property and aborts, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            (void)std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
