// Helpers that unit tests, fuzz targets and benchmarks share, free of any test
// framework: the CR LF form of a text, and an output stream over memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "frame/output_stream.hpp"

// Each line feed as CR LF, as the text streams store it.
inline std::string crlf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        if (byte == '\n')
            out += '\r';
        out += byte;
    }
    return out;
}

// Whether a MemoryStream keeps what it receives or only counts it.
enum class Received { kept, counted };

// An output stream whose sink is a string. It counts the sink's calls, notes
// where the last bytes came from, and can be told to fail writes or to count
// bytes without keeping them (for benchmarks).
struct MemoryStream {
    std::string bytes;
    std::size_t byte_count = 0;
    int writes = 0;
    const char* last_write = nullptr;
    int writes_to_fail = 0;  // the sink fails this many writes, then works again
    Received received = Received::kept;
    // On the heap: the stream's buffer is too large for a test's stack.
    std::unique_ptr<OutputStream> owned = std::make_unique<OutputStream>();
    OutputStream& stream = *owned;

    explicit MemoryStream(OutputMode mode, int failing_writes = 0, Received what = Received::kept)
        : writes_to_fail(failing_writes), received(what)
    {
        open_stream(stream, ByteSink{write_to_memory, this}, mode);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    MemoryStream(MemoryStream&&) = delete;
    MemoryStream& operator=(MemoryStream&&) = delete;
    ~MemoryStream() = default;

    // Flushes and returns everything written so far; a failure shows in writes_to_fail's effect.
    const std::string& flushed()
    {
        (void)flush_stream(stream);
        return bytes;
    }

  private:
    static bool write_to_memory(void* context, const char* bytes, std::size_t size)
    {
        auto* memory = static_cast<MemoryStream*>(context);
        ++memory->writes;
        memory->last_write = bytes;
        if (memory->writes_to_fail > 0) {
            --memory->writes_to_fail;
            return false;
        }
        memory->byte_count += size;
        if (memory->received == Received::kept)
            memory->bytes.append(bytes, size);
        return true;
    }
};
