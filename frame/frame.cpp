// The parts of the tool frame that touch files, the heap and standard output.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "tool.hpp"

namespace {

// One stream for the console and one for the output file, never both in use
// at once; static so that their buffers cost nothing until touched.
OutputStream console_stream;
OutputStream file_stream;

// Set while the output is a new file that is to take the input's place.
bool replacing_input = false;
Replacement input_replacement;

bool write_to_file(void* context, const char* bytes, std::size_t size)
{
    return std::fwrite(bytes, 1, size, static_cast<std::FILE*>(context)) == size;
}

}  // namespace

InputBuffer::~InputBuffer()
{
    std::free(block);
}

InputBuffer allocate_input_buffer(std::size_t header_room)
{
    return InputBuffer{static_cast<unsigned char*>(std::malloc(header_room + kDataCapacity))};
}

std::int32_t read_input(const char* path, unsigned char* data, FileIdentity& identity)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return kReadFailed;
    // Unbuffered: the one request goes straight into the data area. Should
    // that fail, a buffered read delivers the same bytes.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    const std::size_t count = std::fread(data, 1, kDataCapacity, file);
    const bool read_error = std::ferror(file) != 0;
    identity = identify_open_file(file);
    (void)std::fclose(file);  // read only: a failed close loses nothing
    return read_error ? kReadFailed : static_cast<std::int32_t>(count);
}

namespace {

// The output names the input file: it must be writable as it stands (what an
// in-place open would demand), then gets a new file beside it. Where no new
// file can be made there, it is written in place, as any other output.
std::FILE* open_replacement_for_input(const char* path)
{
    std::FILE* probe = std::fopen(path, "r+b");
    if (probe == nullptr)
        return nullptr;
    (void)std::fclose(probe);  // opened only to ask; nothing written
    std::FILE* file = create_replacement(path, input_replacement);
    replacing_input = file != nullptr;
    return replacing_input ? file : std::fopen(path, "wb");
}

}  // namespace

OutputStream* open_output(const char* path, OutputMode mode, const FileIdentity& input)
{
    // Binary on every platform: text mode is the stream's own CR LF translation.
    std::FILE* file =
        same_regular_file(input, identify_path(path)) ? open_replacement_for_input(path) : std::fopen(path, "wb");
    if (file == nullptr)
        return nullptr;
    // The stream does the buffering; the file's own buffer would only copy twice.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    open_stream(file_stream, ByteSink{write_to_file, file}, mode);
    return &file_stream;
}

bool close_output(OutputStream& output)
{
    const bool written = flush_stream(output);
    const bool closed = std::fclose(static_cast<std::FILE*>(output.sink.context)) == 0;
    if (!replacing_input)
        return written && closed;
    replacing_input = false;
    if (!written || !closed) {
        discard_replacement(input_replacement);
        return false;
    }
    return commit_replacement(input_replacement);
}

void print_message(std::string_view text, std::span<const FormatValue> values)
{
    open_stream(console_stream, ByteSink{write_to_file, stdout}, OutputMode::text);
    put_formatted(console_stream, text, values);
    // A message that cannot reach standard output is lost; the status still tells.
    (void)flush_stream(console_stream);
}

void print_usage(std::string_view usage_text, std::span<const FormatValue> usage_values,
                 std::string_view description_text, int argc, char** argv)
{
    constexpr std::size_t kMaxUsageValues = 4;
    std::array<FormatValue, kMaxUsageValues> values{};
    values[0] = text_value(program_path(argc, argv));
    std::size_t count = 1;
    for (const FormatValue& value : usage_values) {
        if (count == values.size())
            break;
        values[count++] = value;
    }
    print_message(usage_text, std::span<const FormatValue>(values.data(), count));
    print_message(description_text);
}
