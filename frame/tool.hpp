// The tool frame that both programs run in: argument-count gate, one bounded
// read of the input into one buffer, one output file, one writer call, and the
// exit status. A tool supplies only its ToolProfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/format.hpp"
#include "frame/input_limit.hpp"
#include "frame/messages.hpp"
#include "frame/output_stream.hpp"
#include "platform/files.hpp"
#include "platform/program.hpp"

// Inverted on purpose: callers of these tools take 1 as success.
namespace exit_status {
inline constexpr int success = 1;
inline constexpr int failure = 0;
}  // namespace exit_status

// The data area behind the header room, a byte more than the largest input:
// a read that fills it means the file is too large.
inline constexpr std::int32_t kDataCapacity = kLargestInput + 1;

template <typename Argument>
struct ToolProfile {
    int arg_count;  // entries of the argument vector, entry 0 included
    std::string_view usage_text;
    // Values for the usage text's placeholders after its first, which always
    // takes the program path.
    std::span<const FormatValue> usage_values;
    std::string_view description_text;
    Argument (*parse_args)(char** arguments);
    std::size_t header_room;  // bytes kept free in front of the data for the writer
    OutputMode output_mode;
    void (*writer)(OutputStream& output, unsigned char* buffer, std::int32_t n, Argument argument);
};

// The heap block for one run, released on every path out of run_tool.
struct InputBuffer {
    unsigned char* block;
    explicit InputBuffer(unsigned char* allocated) : block(allocated) {}
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;
    ~InputBuffer();
};

InputBuffer allocate_input_buffer(std::size_t header_room);

inline constexpr std::int32_t kReadFailed = -1;

// Opens path for binary reading, fills data with one request of kDataCapacity
// bytes (a pipe is read until end of file or until the area is full), notes
// which file it was, and closes it. Returns the count delivered, or
// kReadFailed when the file cannot be opened or a read error occurs.
std::int32_t read_input(const char* path, unsigned char* data, FileIdentity& identity);

// Creates or empties path and returns its stream, or nullptr when it cannot be
// opened. When path names the input file itself (original, n: its bytes,
// still in memory), the file is rewritten in place, not emptied: it keeps its
// identity (owner, mode, links), and a failed run puts its bytes back.
OutputStream* open_output(const char* path, OutputMode mode, const FileIdentity& input, const unsigned char* original,
                          std::int32_t n);

// Writes out what the stream holds and closes the file. Returns false if any
// write or the close failed. An input rewritten in place is cut to its new
// length only after every write has succeeded; on failure its original bytes
// are written back over what the run changed, and its original length restored.
[[nodiscard]] bool close_output(OutputStream& output);

void print_message(std::string_view text, std::span<const FormatValue> values = {});

// A tool's own usage, in Shift_JIS on standard output: the program's path and
// the profile's values in the usage line, then its description.
void print_tool_usage(std::string_view usage_text, std::span<const FormatValue> usage_values,
                      std::string_view description_text, int argc, char** argv);

template <typename Argument>
int run_tool(const ToolProfile<Argument>& profile, int argc, char** argv)
{
    prepare_for_writing();
    if (argc != profile.arg_count) {
        print_tool_usage(profile.usage_text, profile.usage_values, profile.description_text, argc, argv);
        return exit_status::failure;
    }
    const Argument argument = profile.parse_args(argv);

    const InputBuffer input = allocate_input_buffer(profile.header_room);
    if (input.block == nullptr) {
        print_message(messages::no_memory);
        return exit_status::failure;
    }

    const char* const input_path = argv[1];
    FileIdentity input_identity{};
    // A name the system turned into a look-alike would reach another file:
    // it is one that cannot be opened.
    const std::int32_t n = argument_is_exact(1, input_path)
                               ? read_input(input_path, input.block + profile.header_room, input_identity)
                               : kReadFailed;
    if (n == kReadFailed) {
        const FormatValue name[] = {text_value(input_path)};
        print_message(messages::cannot_read, name);
        return exit_status::failure;
    }
    if (n >= kDataCapacity) {
        print_message(messages::too_large);
        return exit_status::failure;
    }

    const char* const output_path = argv[2];
    const FormatValue output_name[] = {text_value(output_path)};
    OutputStream* const output =
        argument_is_exact(2, output_path)
            ? open_output(output_path, profile.output_mode, input_identity, input.block + profile.header_room, n)
            : nullptr;
    if (output == nullptr) {
        print_message(messages::cannot_write, output_name);
        return exit_status::failure;
    }
    profile.writer(*output, input.block, n, argument);
    // A full disk shows here; a partly written output is left as it is,
    // unless it is the input, which gets its bytes back.
    if (!close_output(*output)) {
        print_message(messages::cannot_write, output_name);
        return exit_status::failure;
    }
    return exit_status::success;
}
