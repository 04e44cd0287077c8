// The buffered output stream and its line-end translation.
#include "frame/output_stream.hpp"

void open_stream(OutputStream& stream, ByteSink sink, OutputMode mode)
{
    stream.sink = sink;
    stream.mode = mode;
    stream.failed = false;
    stream.used = 0;
}

static void send_to_sink(OutputStream& stream, const char* bytes, std::size_t size)
{
    if (stream.failed || size == 0)
        return;
    if (!stream.sink.write(stream.sink.context, bytes, size))
        stream.failed = true;
}

bool flush_stream(OutputStream& stream)
{
    send_to_sink(stream, stream.pending.data(), stream.used);
    stream.used = 0;
    return !stream.failed;
}

void put_block(OutputStream& stream, const char* bytes, std::size_t size)
{
    // A failure stays recorded in the stream and shows at the final flush.
    (void)flush_stream(stream);
    send_to_sink(stream, bytes, size);
}

void put_plain_slow(OutputStream& stream, const char* bytes, std::size_t size)
{
    // A failure stays recorded in the stream and shows at the final flush.
    (void)flush_stream(stream);
    // A piece as large as the buffer goes out in one write, straight from the
    // caller's memory.
    if (size >= stream.pending.size()) {
        send_to_sink(stream, bytes, size);
        return;
    }
    std::memcpy(stream.pending.data(), bytes, size);
    stream.used = size;
}

void put_string(OutputStream& stream, const char* text)
{
    put_bytes(stream, text, std::strlen(text));
}

void put_decimal(OutputStream& stream, long long value)
{
    // Unsigned magnitude, so the most negative value needs no special case.
    auto magnitude = static_cast<unsigned long long>(value);
    if (value < 0) {
        put_plain(stream, "-", 1);
        magnitude = 0 - magnitude;
    }
    std::array<char, 20> digits{};
    std::size_t start = digits.size();
    do {
        digits[--start] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    put_plain(stream, digits.data() + start, digits.size() - start);
}
