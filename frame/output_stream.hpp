// OutputStream: the buffered stream that writers and messages go through, with
// the text mode that stores every line feed as CR LF on every platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

enum class OutputMode { text, binary };

// Where a stream's bytes finally go: a file, standard output, or a test's memory.
// Returns false when the bytes could not all be written.
struct ByteSink {
    bool (*write)(void* context, const char* bytes, std::size_t size);
    void* context;
};

// Large enough that a whole mkarray output (about 270 KiB) leaves in a handful
// of write calls.
inline constexpr std::size_t kStreamCapacity = 65536;

struct OutputStream {
    ByteSink sink;
    OutputMode mode;
    bool failed;  // a sink write failed; later bytes are dropped
    std::size_t used;
    std::array<char, kStreamCapacity> pending;
};

void open_stream(OutputStream& stream, ByteSink sink, OutputMode mode);

// Hands everything pending to the sink. Returns false if any write of this
// stream has failed so far.
[[nodiscard]] bool flush_stream(OutputStream& stream);

void put_plain_slow(OutputStream& stream, const char* bytes, std::size_t size);

// Hands a whole block to the sink as it stands, in one write from the
// caller's memory, after whatever is pending: a stamped resource leaves this
// way, never copied.
void put_block(OutputStream& stream, const char* bytes, std::size_t size);

// Copies bytes as they stand. Only for bytes that hold no line feed (or for a
// binary stream): this is the hot path of the writers, a copy into the buffer.
inline void put_plain(OutputStream& stream, const char* bytes, std::size_t size)
{
    if (size > stream.pending.size() - stream.used) {
        put_plain_slow(stream, bytes, size);
        return;
    }
    std::memcpy(stream.pending.data() + stream.used, bytes, size);
    stream.used += size;
}

// Writes any bytes; a text stream stores each line feed among them as CR LF.
// Inline so that a constant piece such as "\n\t" is translated at compile time.
inline void put_bytes(OutputStream& stream, const char* bytes, std::size_t size)
{
    if (stream.mode == OutputMode::binary) {
        put_plain(stream, bytes, size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n')
            put_plain(stream, "\r\n", 2);
        else
            put_plain(stream, bytes + i, 1);
    }
}

inline void put_byte(OutputStream& stream, char byte)
{
    put_bytes(stream, &byte, 1);
}

void put_string(OutputStream& stream, const char* text);

// Writes value in plain decimal, with a minus sign when negative.
void put_decimal(OutputStream& stream, long long value);
