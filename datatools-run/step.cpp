// The build step: options, the run of the tool, its outcome, and the files a
// build tool reads beside the output (declaration header, depfile).
#include "step.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "format.hpp"
#include "messages.hpp"
#include "output_stream.hpp"
#include "platform.hpp"

#ifndef DATATOOLS_VERSION
#define DATATOOLS_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "usage: datatools-run [--program FILE] [--header FILE] [--depfile FILE] mkarray IN OUT NAME\n"
    "       datatools-run [--program FILE] [--depfile FILE] resstamp IN OUT TYPE ID\n";

bool same_text(const char* first, const char* second)
{
    return std::strcmp(first, second) == 0;
}

ParsedCommand usage_error(const char* problem, const char* detail)
{
    return ParsedCommand{ParsedCommand::Kind::usage_error, StepRequest{}, problem, detail};
}

}  // namespace

ParsedCommand parse_command(int argc, char** argv)
{
    StepRequest request{};
    int next = 1;
    if (argc == 2 && same_text(argv[1], "--help"))
        return ParsedCommand{ParsedCommand::Kind::help, request, "", ""};
    if (argc == 2 && same_text(argv[1], "--version"))
        return ParsedCommand{ParsedCommand::Kind::version, request, "", ""};

    while (next < argc && argv[next][0] == '-' && argv[next][1] == '-') {
        const char* const option = argv[next];
        const char** setting = nullptr;
        if (same_text(option, "--program"))
            setting = &request.program;
        else if (same_text(option, "--header"))
            setting = &request.header;
        else if (same_text(option, "--depfile"))
            setting = &request.depfile;
        else
            return usage_error("unknown option", option);
        if (*setting != nullptr)
            return usage_error("option given twice", option);
        if (next + 1 >= argc || argv[next + 1][0] == '\0')
            return usage_error("option without a file", option);
        *setting = argv[next + 1];
        next += 2;
    }

    if (next == argc)
        return usage_error("no tool named", "");
    request.tool_name = argv[next];
    int expected = 0;
    if (same_text(request.tool_name, "mkarray")) {
        request.tool = StepTool::mkarray;
        expected = 3;
    } else if (same_text(request.tool_name, "resstamp")) {
        request.tool = StepTool::resstamp;
        expected = 4;
    } else {
        return usage_error("unknown tool", request.tool_name);
    }
    request.tool_arguments = argv + next + 1;
    request.tool_argument_count = argc - next - 1;
    if (request.tool_argument_count != expected)
        return usage_error("wrong number of arguments for", request.tool_name);
    request.input = request.tool_arguments[0];
    request.output = request.tool_arguments[1];
    if (request.header != nullptr && request.tool != StepTool::mkarray)
        return usage_error("a declaration header is only for", "mkarray");
    if (request.header != nullptr && !is_c_identifier(request.tool_arguments[2]))
        return usage_error("a declaration header needs NAME to be a C identifier, not", request.tool_arguments[2]);
    return ParsedCommand{ParsedCommand::Kind::step, request, "", ""};
}

namespace {

// A sink that compares what a stream writes with the bytes expected, so that
// a known message is recognised without composing it anywhere.
struct Comparison {
    const char* expected;
    std::size_t size;
    std::size_t offset;
    bool differs;
};

bool compare_with_expected(void* context, const char* bytes, std::size_t size)
{
    auto* comparison = static_cast<Comparison*>(context);
    if (comparison->differs || size > comparison->size - comparison->offset ||
        std::memcmp(comparison->expected + comparison->offset, bytes, size) != 0) {
        comparison->differs = true;
        return true;
    }
    comparison->offset += size;
    return true;
}

OutputStream comparison_stream;

enum class Match { whole, beginning };

// Whether bytes are (or begin with) the catalogue text filled with values, as
// the tool's text stream writes it: each line feed as CR LF.
bool written_as(const char* bytes, std::size_t size, std::string_view text, std::span<const FormatValue> values,
                Match match)
{
    Comparison comparison{bytes, size, 0, false};
    open_stream(comparison_stream, ByteSink{compare_with_expected, &comparison}, OutputMode::text);
    put_formatted(comparison_stream, text, values);
    (void)flush_stream(comparison_stream);
    return !comparison.differs && (match == Match::beginning || comparison.offset == size);
}

std::size_t written_size(std::string_view text)
{
    std::size_t size = text.size();
    for (const char byte : text)
        size += byte == '\n' ? 1 : 0;
    return size;
}

// The usage text: its fixed beginning, up to the program path, and the
// description that closes it.
bool is_usage(const StepRequest& request, const TextBuffer& output)
{
    const std::string_view usage =
        request.tool == StepTool::mkarray ? messages::mkarray_usage : messages::resstamp_usage;
    const std::string_view description =
        request.tool == StepTool::mkarray ? messages::mkarray_description : messages::resstamp_description;
    const std::string_view before_path(usage.data(), usage.find("%s"));
    const std::size_t description_size = written_size(description);
    if (output.size < written_size(before_path) + description_size)
        return false;
    return written_as(output.bytes, output.size, before_path, {}, Match::beginning) &&
           written_as(output.bytes + output.size - description_size, description_size, description, {}, Match::whole);
}

Reason reason_in_message(const StepRequest& request, const TextBuffer& output)
{
    if (output.overflowed)
        return Reason::ended_by_status;
    const FormatValue input[] = {text_value(request.input)};
    const FormatValue output_name[] = {text_value(request.output)};
    if (written_as(output.bytes, output.size, messages::cannot_read, input, Match::whole))
        return Reason::cannot_read;
    if (written_as(output.bytes, output.size, messages::cannot_write, output_name, Match::whole))
        return Reason::cannot_write;
    if (written_as(output.bytes, output.size, messages::too_large, {}, Match::whole))
        return Reason::too_large;
    if (written_as(output.bytes, output.size, messages::no_memory, {}, Match::whole))
        return Reason::no_memory;
    if (is_usage(request, output))
        return Reason::usage;
    return Reason::ended_by_status;
}

}  // namespace

Outcome classify_run(const StepRequest& request, ProcessEnding ending, const TextBuffer& output)
{
    const bool printed = output.size > 0 || output.overflowed;
    switch (ending.kind) {
    case ProcessEnding::Kind::not_started:
        return Outcome{Reason::cannot_start, ending.number, false};
    case ProcessEnding::Kind::signalled:
        return Outcome{Reason::ended_by_signal, ending.number, printed};
    case ProcessEnding::Kind::exited:
        break;
    }
    if (ending.number == 1 && !printed)
        return Outcome{Reason::success, 0, false};
    if (ending.number == 0 && printed) {
        const Reason named = reason_in_message(request, output);
        if (named != Reason::ended_by_status)
            return Outcome{named, 0, false};
    }
    return Outcome{Reason::ended_by_status, ending.number, printed};
}

bool append_depfile_name(TextBuffer& text, const char* name)
{
    for (const char* at = name; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte == 0x7F || std::strchr("\"'&;*?<>|^`", byte) != nullptr)
            return false;
    }
    std::size_t backslashes = 0;
    for (const char* at = name; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == ' ' || byte == '#') {
            // 2N+1 backslashes before it give N backslashes and the byte itself.
            for (std::size_t i = 0; i < backslashes + 1; ++i)
                append_byte(text, '\\');
        }
        if (byte == '$')
            append_byte(text, '$');
        append_byte(text, *at);
        backslashes = byte == '\\' ? backslashes + 1 : 0;
    }
    return true;
}

namespace {

// The next component of a path from at, skipping separators; empty at the end.
std::string_view next_component(const char*& at)
{
    while (is_folder_separator(*at))
        ++at;
    const char* const start = at;
    while (*at != '\0' && !is_folder_separator(*at))
        ++at;
    return std::string_view(start, static_cast<std::size_t>(at - start));
}

bool has_dot_steps(const char* path)
{
    for (std::string_view part = next_component(path); !part.empty(); part = next_component(path)) {
        if (part == "." || part == "..")
            return true;
    }
    return false;
}

}  // namespace

void append_name_from(TextBuffer& text, const char* path, const char* folder, bool through_parents)
{
    if (!is_absolute_path(path) || !is_absolute_path(folder) || has_dot_steps(path) || has_dot_steps(folder)) {
        append_text(text, path);
        return;
    }
    const char* path_at = path;
    const char* folder_at = folder;
    std::string_view path_part = next_component(path_at);
    std::string_view folder_part = next_component(folder_at);
    // Only below one root ("/" here, not a Windows drive or share) can ".." steps join two paths.
    const bool one_root = is_folder_separator(path[0]) && !is_folder_separator(path[1]);
    if (path_part != folder_part && !one_root) {
        append_text(text, path);
        return;
    }
    while (!path_part.empty() && path_part == folder_part) {
        path_part = next_component(path_at);
        folder_part = next_component(folder_at);
    }
    if (path_part.empty() || (!folder_part.empty() && !through_parents)) {
        append_text(text, path);
        return;
    }
    for (; !folder_part.empty(); folder_part = next_component(folder_at))
        append_text(text, "../");
    append_bytes(text, path_part.data(), path_part.size());
    for (path_part = next_component(path_at); !path_part.empty(); path_part = next_component(path_at)) {
        append_byte(text, '/');
        append_bytes(text, path_part.data(), path_part.size());
    }
}

bool is_c_identifier(const char* name)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0]))
        return false;
    for (const char* at = name + 1; *at != '\0'; ++at) {
        if (!letter(*at) && !(*at >= '0' && *at <= '9'))
            return false;
    }
    return true;
}

namespace {

// Whether bytes hold piece at offset; no exception path, unlike string_view::compare.
bool holds_at(std::string_view bytes, std::size_t offset, std::string_view piece)
{
    return offset <= bytes.size() && piece.size() <= bytes.size() - offset &&
           std::memcmp(bytes.data() + offset, piece.data(), piece.size()) == 0;
}

}  // namespace

long array_size_in_definition(const char* bytes, std::size_t size, const char* name)
{
    const std::string_view text(bytes, size);
    const std::size_t name_size = std::strlen(name);
    if (!holds_at(text, 0, "char ") || !holds_at(text, 5, std::string_view(name, name_size)) ||
        !holds_at(text, 5 + name_size, "["))
        return -1;
    const std::size_t first_digit = 5 + name_size + 1;
    std::size_t at = first_digit;
    long count = 0;
    // The tools write at most 65535: five digits.
    while (at < size && at - first_digit < 6 && bytes[at] >= '0' && bytes[at] <= '9')
        count = count * 10 + (bytes[at++] - '0');
    if (at == first_digit || at - first_digit > 5 || !holds_at(text, at, "]={"))
        return -1;
    return count;
}

void compose_header(TextBuffer& text, const char* name, long size)
{
    append_text(text, "/* The declaration of the array ");
    append_text(text, name);
    append_text(text, " that mkarray wrote. Generated by datatools-run; do not edit. */\n#ifndef DATATOOLS_ARRAY_");
    append_text(text, name);
    append_text(text, "_H\n#define DATATOOLS_ARRAY_");
    append_text(text, name);
    append_text(text,
                "_H\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
                "/* The bytes of the input file; sizeof gives their number. */\nextern char ");
    append_text(text, name);
    append_byte(text, '[');
    append_decimal(text, size);
    append_text(text, "];\n\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
}

void compose_windows_command_line(TextBuffer& text, char* const* arguments)
{
    // The program's own entry ends at the next quote: it is a path, which
    // holds none, so quoting it whole is enough.
    append_byte(text, '"');
    append_text(text, arguments[0]);
    append_byte(text, '"');
    for (char* const* argument = arguments + 1; *argument != nullptr; ++argument) {
        append_byte(text, ' ');
        const char* const word = *argument;
        if (word[0] != '\0' && std::strpbrk(word, " \t\n\v\"") == nullptr) {
            append_text(text, word);
            continue;
        }
        append_byte(text, '"');
        std::size_t backslashes = 0;
        for (const char* at = word;; ++at) {
            if (*at == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count double before a quote, the closing one included.
            const std::size_t doubled = *at == '"' || *at == '\0' ? 2 * backslashes : backslashes;
            for (std::size_t i = 0; i < doubled; ++i)
                append_byte(text, '\\');
            backslashes = 0;
            if (*at == '\0')
                break;
            if (*at == '"')
                append_byte(text, '\\');
            append_byte(text, *at);
        }
        append_byte(text, '"');
    }
}

namespace {

// Static blocks: a step needs each once, and none belongs on the stack.
char program_block[kPathCapacity];
char folder_block[kPathCapacity];
char name_block[2 * kPathCapacity];
char captured_block[4096];
constexpr std::size_t kFileTextCapacity = 4 * kPathCapacity + 64;
char file_text_block[kFileTextCapacity];
char existing_block[kFileTextCapacity];

// The words of each reason, in the order of Reason.
constexpr const char* kReasonTexts[] = {"",          "usage",           "cannot read",     "cannot write", "too large",
                                        "no memory", "ended by status", "ended by signal", "cannot start"};
static_assert(std::size(kReasonTexts) == static_cast<std::size_t>(Reason::cannot_start) + 1);

void print_error(const char* text)
{
    (void)std::fputs(text, stderr);
}

// The program of the tool's name in datatools-run's own folder: an installed
// package or an unpacked archive carries what it runs.
const char* program_beside_this_one(const char* tool_name, int argc, char** argv)
{
    const char* const self = program_path(argc, argv);
    const char* folder_end = nullptr;
    for (const char* at = self; *at != '\0'; ++at) {
        if (is_folder_separator(*at))
            folder_end = at + 1;
    }
    TextBuffer program = text_buffer(program_block, sizeof program_block);
    if (folder_end != nullptr)
        append_bytes(program, self, static_cast<std::size_t>(folder_end - self));
    append_text(program, tool_name);
    append_text(program, kProgramSuffix);
    return terminate_text(program) ? program_block : tool_name;
}

void print_reason(const Outcome& outcome, const char* program)
{
    print_error(kReasonTexts[static_cast<std::size_t>(outcome.reason)]);
    if (outcome.reason == Reason::ended_by_status || outcome.reason == Reason::ended_by_signal) {
        char number[24];
        TextBuffer number_text = text_buffer(number, sizeof number);
        append_decimal(number_text, outcome.number);
        (void)terminate_text(number_text);
        print_error(" ");
        print_error(number);
    } else if (outcome.reason == Reason::cannot_start) {
        print_error(" ");
        print_error(program);
        print_error(": ");
        print_error(system_error_text(outcome.number));
    }
}

// The line every failure prints: "<tool>: <reason>: input '<IN>', output '<OUT>'".
// A problem after the tool's own success (the header, the depfile) is the reason then.
void print_failure_line(const StepRequest& request, const Outcome& outcome, const char* problem, const char* program)
{
    print_error(request.tool_name);
    print_error(": ");
    if (problem != nullptr)
        print_error(problem);
    else
        print_reason(outcome, program);
    print_error(": input '");
    print_error(request.input);
    print_error("', output '");
    print_error(request.output);
    print_error("'\n");
}

// The files a step leaves: each removed after a failure unless it is the
// input itself (told apart before the tool runs, by identity).
struct StepFiles {
    const char* paths[3];
    bool is_input[3];
};

StepFiles step_files(const StepRequest& request)
{
    StepFiles files{{request.output, request.header, request.depfile}, {false, false, false}};
    const FileIdentity input = identify_path(request.input);
    for (std::size_t i = 0; i < 3; ++i) {
        if (files.paths[i] != nullptr)
            files.is_input[i] = same_file(input, identify_path(files.paths[i]));
    }
    return files;
}

void remove_step_files(const StepFiles& files)
{
    for (std::size_t i = 0; i < 3; ++i) {
        if (files.paths[i] != nullptr && !files.is_input[i])
            remove_regular_file(files.paths[i]);
    }
}

// Reads up to capacity bytes of path; -1 when it cannot be opened or read.
long read_start_of(const char* path, char* bytes, std::size_t capacity)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return -1;
    const std::size_t count = std::fread(bytes, 1, capacity, file);
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file);  // read only
    return failed ? -1 : static_cast<long>(count);
}

bool write_whole(const char* path, const TextBuffer& text)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.bytes, 1, text.size, file) == text.size;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Writes text to path unless the file already holds exactly it, so that
// what depends on it is not rebuilt for nothing.
bool write_if_changed(const char* path, const TextBuffer& text)
{
    const long existing = read_start_of(path, existing_block, sizeof existing_block);
    if (existing == static_cast<long>(text.size) && std::memcmp(existing_block, text.bytes, text.size) == 0)
        return true;
    return write_whole(path, text);
}

// The declaration header, sized from the definition the tool wrote: what
// the compiler is told is what it compiles, whatever the input became since.
const char* write_header(const StepRequest& request)
{
    const char* const name = request.tool_arguments[2];
    const long read = read_start_of(request.output, existing_block, 5 + std::strlen(name) + 1 + 5 + 3);
    const long size = read < 0 ? -1 : array_size_in_definition(existing_block, static_cast<std::size_t>(read), name);
    if (size < 0)
        return "cannot read the definition to declare it";
    TextBuffer header = text_buffer(file_text_block, sizeof file_text_block);
    compose_header(header, name, size);
    if (header.overflowed || !write_if_changed(request.header, header))
        return "cannot write the header";
    return nullptr;
}

// The depfile, as Make and Ninja read it: the output (named as the build
// tool names it: from the current folder when inside it, else as given) and
// the input it was made from. An input whose name a depfile cannot carry is
// left out, with a warning: the step still works, but a change to that
// input will not run it again.
const char* write_depfile(const StepRequest& request)
{
    if (!current_folder(folder_block, sizeof folder_block))
        return "cannot tell the current folder for the depfile";
    TextBuffer depfile = text_buffer(file_text_block, sizeof file_text_block);
    TextBuffer name = text_buffer(name_block, sizeof name_block);
    append_name_from(name, request.output, folder_block, false);
    if (!terminate_text(name) || !append_depfile_name(depfile, name_block))
        return "the depfile cannot name the output";
    append_text(depfile, ": ");
    name = text_buffer(name_block, sizeof name_block);
    append_name_from(name, request.input, folder_block, true);
    if (!terminate_text(name) || !append_depfile_name(depfile, name_block)) {
        print_error("datatools-run: warning: a depfile cannot name the input '");
        print_error(request.input);
        print_error("' (a control byte or one of \"'&;*?<>|^`): a change to it will not run this step again\n");
    }
    append_byte(depfile, '\n');
    if (depfile.overflowed || !write_whole(request.depfile, depfile))
        return "cannot write the depfile";
    return nullptr;
}

void print_usage(std::FILE* stream)
{
    (void)std::fputs(kUsage, stream);
}

}  // namespace

int run_build_step(int argc, char** argv)
{
    prepare_process();
    const ParsedCommand command = parse_command(argc, argv);
    switch (command.kind) {
    case ParsedCommand::Kind::help:
        print_usage(stdout);
        return step_status::success;
    case ParsedCommand::Kind::version:
        (void)std::fputs("datatools-run " DATATOOLS_VERSION "\n", stdout);
        return step_status::success;
    case ParsedCommand::Kind::usage_error:
        print_error("datatools-run: ");
        print_error(command.problem);
        if (command.detail[0] != '\0') {
            print_error(" '");
            print_error(command.detail);
            print_error("'");
        }
        print_error("\n");
        print_usage(stderr);
        return step_status::usage;
    case ParsedCommand::Kind::step:
        break;
    }
    const StepRequest& request = command.request;
    const char* const program =
        request.program != nullptr ? request.program : program_beside_this_one(request.tool_name, argc, argv);

    const StepFiles files = step_files(request);
    for (const char* path : files.paths) {
        if (path != nullptr)
            make_parent_folders(path);
    }

    // The tool's argument vector: its program, then the arguments as given.
    char* tool_vector[6] = {};
    tool_vector[0] = const_cast<char*>(program);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    for (int i = 0; i < request.tool_argument_count; ++i)
        tool_vector[i + 1] = request.tool_arguments[i];
    TextBuffer captured = text_buffer(captured_block, sizeof captured_block);
    const ProcessEnding ending = run_captured(program, tool_vector, captured);
    const Outcome outcome = classify_run(request, ending, captured);

    const char* problem = nullptr;
    if (outcome.reason == Reason::success && request.header != nullptr)
        problem = write_header(request);
    if (problem == nullptr && outcome.reason == Reason::success && request.depfile != nullptr)
        problem = write_depfile(request);
    if (outcome.reason == Reason::success && problem == nullptr)
        return step_status::success;

    remove_step_files(files);
    print_failure_line(request, outcome, problem, program);
    if (outcome.shows_output) {
        (void)std::fwrite(captured.bytes, 1, captured.size, stderr);
        if (captured.overflowed)
            print_error("\n(and more)\n");
    }
    return step_status::failure;
}
