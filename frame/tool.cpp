// The parts of the tool frame that touch files, the heap and standard output.
#include <array>
#include <cstdio>
#include <cstdlib>

#include "frame/tool.hpp"

namespace {

// One stream for the console and one for the output file, never both in use
// at once; static so that their buffers cost nothing until touched.
OutputStream console_stream;
OutputStream file_stream;

// Set while the output is the input file itself, rewritten in place. Its
// original bytes are still in the input buffer, to be put back if the run
// fails: over the bytes it may have changed, and to the original length.
struct InPlaceOutput {
    bool active;
    int kept_descriptor;  // outlives the stream's close, for the put-back
    const unsigned char* original;
    std::size_t original_size;
    std::uint64_t extent;  // bytes from the start that writes were asked to change
};
InPlaceOutput in_place;

bool write_to_file(void* context, const char* bytes, std::size_t size)
{
    in_place.extent += size;
    return std::fwrite(bytes, 1, size, static_cast<std::FILE*>(context)) == size;
}

void put_back_input(bool cut)
{
    // Only where the run wrote, unless the cut took away more; both stay
    // within the file's original extent, so no new space is needed.
    const std::size_t changed =
        cut || in_place.extent > in_place.original_size ? in_place.original_size : in_place.extent;
    (void)write_at_start(in_place.kept_descriptor, in_place.original, changed);
    (void)cut_file(in_place.kept_descriptor, in_place.original_size);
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

OutputStream* open_output(const char* path, OutputMode mode, const FileIdentity& input, const unsigned char* original,
                          std::int32_t n)
{
    // Opened before anything is emptied, and told apart by the open file
    // itself: the path is resolved once, so it cannot change in between.
    std::FILE* file = open_without_emptying(path);
    if (file == nullptr)
        return nullptr;
    const FileIdentity output = identify_open_file(file);
    in_place = InPlaceOutput{false, -1, original, static_cast<std::size_t>(n), 0};
    bool ready = true;
    if (rewritten_in_place(input, output)) {
        in_place.kept_descriptor = duplicate_descriptor(descriptor_of(file));
        in_place.active = ready = in_place.kept_descriptor >= 0;
    } else if (output.regular || !output.known) {
        // Any other file is emptied, as opening for writing does; a device is left as it is.
        ready = cut_file(descriptor_of(file), 0);
    }
    if (!ready) {
        (void)std::fclose(file);  // nothing written
        return nullptr;
    }
    // The stream does the buffering; the file's own buffer would only copy twice.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    open_stream(file_stream, ByteSink{write_to_file, file}, mode);
    return &file_stream;
}

bool close_output(OutputStream& output)
{
    auto* const file = static_cast<std::FILE*>(output.sink.context);
    const bool written = flush_stream(output);
    if (!in_place.active) {
        const bool closed = std::fclose(file) == 0;
        return written && closed;
    }
    in_place.active = false;
    // Cut to the new length only once every write has succeeded.
    const bool cut = written && cut_file(descriptor_of(file), in_place.extent);
    const bool closed = std::fclose(file) == 0;
    const bool complete = written && cut && closed;
    if (!complete)
        put_back_input(cut);
    close_descriptor(in_place.kept_descriptor);
    return complete;
}

void print_message(std::string_view text, std::span<const FormatValue> values)
{
    open_stream(console_stream, ByteSink{write_to_file, stdout}, OutputMode::text);
    put_formatted(console_stream, text, values);
    // A message that cannot reach standard output is lost; the status still tells.
    (void)flush_stream(console_stream);
}

void print_tool_usage(std::string_view usage_text, std::span<const FormatValue> usage_values,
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
