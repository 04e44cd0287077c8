// An output stream over a growing string, and the check that ends a fuzz run
// with a report when a property fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "output_stream.hpp"

inline bool append_to_string(void* context, const char* bytes, std::size_t size)
{
    static_cast<std::string*>(context)->append(bytes, size);
    return true;
}

struct StringStream {
    std::string bytes;
    std::unique_ptr<OutputStream> stream = std::make_unique<OutputStream>();

    explicit StringStream(OutputMode mode) { open_stream(*stream, ByteSink{append_to_string, &bytes}, mode); }

    const std::string& flushed()
    {
        flush_stream(*stream);
        return bytes;
    }
};

// Reports a failed property and aborts, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
