// The flow of one build step: the command line checked, the tool run, its
// outcome read, the header and depfile written, and after a failure only
// what this run wrote removed.
#include "datatools-run/step.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "datatools-run/catalogue_step.hpp"
#include "datatools-run/command_line.hpp"
#include "datatools-run/depfile.hpp"
#include "datatools-run/describe.hpp"
#include "datatools-run/header.hpp"
#include "datatools-run/input_source.hpp"
#include "datatools-run/object_step.hpp"
#include "datatools-run/outcome.hpp"
#include "datatools-run/outputs.hpp"
#include "datatools-run/pieces.hpp"
#include "mkarray/c_array_reader.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/program.hpp"
#include "platform/text_buffer.hpp"

#ifndef DATATOOLS_VERSION
#define DATATOOLS_VERSION "unknown"
#endif

namespace {

char program_block[kPathCapacity];
char tool_output_block[kToolOutputCapacity];
TextBuffer tool_output_shown{tool_output_block, 0, 0, false};
DefinitionBytes definition;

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
    append_text(program, program_suffix());
    return terminate_text(program) ? program_block : tool_name;
}

enum class Usage { shown, omitted };

// A call datatools-run refuses: one line naming what is wrong and the words
// concerned, then the usage when the call's form is what is wrong.
int refuse_call(const char* problem, const char* first, const char* second, Usage usage)
{
    print_error("datatools-run: ");
    print_error(problem);
    if (first != nullptr && first[0] != '\0') {
        print_error(" '");
        print_error(first);
        print_error("'");
    }
    if (second != nullptr) {
        print_error(" and '");
        print_error(second);
        print_error("'");
    }
    print_error("\n");
    if (usage == Usage::shown)
        print_step_usage(stderr);
    return step_status::usage;
}

// The files a step names: the input and the template it reads, then what it
// writes. Any two that reach one file, one of them written, would let the
// step write over what it reads or one output over another, so such a step
// is refused before anything runs.
constexpr std::size_t kFileCount = 6;
constexpr std::size_t kFirstOutput = 2;  // IN and --template are read, the rest written

struct StepFiles {
    const char* label[kFileCount];
    const char* path[kFileCount];
};

// A catalogue's files are checked against its outputs as they are named;
// its list file stands where IN would.
StepFiles step_files(const StepRequest& request)
{
    const bool catalogue = request.tool == StepTool::catalogue;
    return StepFiles{{catalogue ? "--list" : "IN", "--template", "OUT", "--header", "--depfile", "--object"},
                     {catalogue ? request.list : request.input, request.template_file, request.output, request.header,
                      request.depfile, request.object}};
}

// The first two of the step's files that reach one file, one of them
// written, as indexes; false when none do.
bool find_colliding_names(const StepFiles& files, std::size_t& first, std::size_t& second)
{
    for (first = 0; first < kFileCount; ++first) {
        for (second = std::max(first + 1, kFirstOutput); second < kFileCount; ++second) {
            if (files.path[first] != nullptr && files.path[second] != nullptr &&
                names_collide(files.path[first], files.path[second]))
                return true;
        }
    }
    return false;
}

// The first of the step's files that is of a kind the step cannot use, or
// kFileCount: a template that is anything but a regular file (or missing,
// which reads as such later), and an output that is a named pipe or a socket
// (opening a pipe waits for a reader that may never come, and a temporary
// renamed over it would put a file in its place).
constexpr std::size_t kTemplateFile = 1;

std::size_t first_odd_file(const StepFiles& files)
{
    if (files.path[kTemplateFile] != nullptr) {
        const FileKind kind = file_kind(files.path[kTemplateFile]);
        if (kind != FileKind::regular && kind != FileKind::missing)
            return kTemplateFile;
    }
    for (std::size_t i = kFirstOutput; i < kFileCount; ++i) {
        if (files.path[i] != nullptr && file_kind(files.path[i]) == FileKind::pipe)
            return i;
    }
    return kFileCount;
}

// The definition the tool wrote, read once and strictly: the header takes its
// size, the object its bytes. Only an object needs the whole text; for the
// header alone its declaration "char NAME[N]={" is read.
StepProblem read_written_definition(const StepRequest& request, const char* written)
{
    const char* const reason = request.object != nullptr
                                   ? read_definition(written, request.name, definition)
                                   : read_definition_declaration(written, request.name, definition);
    return reason == nullptr ? kNoProblem : StepProblem{reason, request.output};
}

void print_number(std::uint64_t value)
{
    char number[24];
    TextBuffer number_text = text_buffer(number, sizeof number);
    append_decimal(number_text, static_cast<long long>(value));
    if (terminate_text(number_text))
        print_error(number);
}

// The input's size, where it was known when the step began (0 otherwise).
void print_reason(const Outcome& outcome, const char* program, std::uint64_t input_size)
{
    print_error(reason_words(outcome.reason));
    // A tool's limit is the resource header's length field or mkarray's
    // single read: the line names it and the input's size.
    if (outcome.reason == Reason::too_large && input_size > kLargestDefinition) {
        print_error(": ");
        print_number(input_size);
        print_error(" bytes, at most ");
        print_number(kLargestDefinition);
    }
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
// A problem after the tool's own success (no output, the header, the depfile) is the reason then.
void print_failure_line(const StepRequest& request, const Outcome& outcome, StepProblem problem, const char* program,
                        std::uint64_t input_size)
{
    print_error(request.tool_name);
    print_error(": ");
    if (problem.words == nullptr) {
        print_reason(outcome, program, input_size);
    } else {
        print_error(problem.words);
        if (problem.file != nullptr) {
            print_error(" '");
            print_error(problem.file);
            print_error("'");
        }
    }
    if (request.tool == StepTool::catalogue) {
        print_error(": base '");
        print_error(request.base != nullptr ? request.base : ".");
    } else {
        print_error(": input '");
        print_error(request.input);
    }
    print_error("', output '");
    print_error(request.output);
    print_error("'\n");
}

// What the step's run came to: the tool's outcome, then any problem after it.
struct StepRun {
    Outcome outcome;
    StepProblem problem;
    std::uint64_t input_size;  // known when the step began, or 0
};

bool succeeded(const StepRun& run)
{
    return run.outcome.reason == Reason::success && run.problem.words == nullptr;
}

// A call refused before anything runs: its line printed, its status returned;
// step_status::success when the step may go on.
int refuse_before_running(const StepRequest& request, const char* program, int argc, char** argv)
{
    if (const char* changed = argument_not_exact(argc, argv); changed != nullptr)
        return refuse_call("an argument the system's code page cannot carry exactly:", changed, nullptr,
                           Usage::omitted);
    if (request.tool != StepTool::object && request.tool != StepTool::catalogue) {
        if (const char* refusal = program_refusal(program); refusal != nullptr)
            return refuse_call(refusal, program, nullptr, Usage::omitted);
    }
    const StepFiles files = step_files(request);
    std::size_t first = 0;
    std::size_t second = 0;
    if (find_colliding_names(files, first, second)) {
        char problem_block[96];
        TextBuffer problem = text_buffer(problem_block, sizeof problem_block);
        append_text(problem, files.label[first]);
        append_text(problem, " and ");
        append_text(problem, files.label[second]);
        append_text(problem, " name one file, which a step would write over:");
        return refuse_call(terminate_text(problem) ? problem_block : "two files are one:", files.path[first],
                           files.path[second], Usage::omitted);
    }
    if (const std::size_t odd = first_odd_file(files); odd < kFileCount) {
        char problem_block[96];
        TextBuffer problem = text_buffer(problem_block, sizeof problem_block);
        append_text(problem, files.label[odd]);
        append_text(problem, odd == kTemplateFile ? " is not a regular file, which a template must be:"
                                                  : " is a named pipe or a socket, which a step never writes:");
        return refuse_call(terminate_text(problem) ? problem_block : "a file of the wrong kind:", files.path[odd],
                           nullptr, Usage::omitted);
    }
    return step_status::success;
}

// The tool's program run once, writing OUT's temporary; the definition it
// wrote read back when a header or an object needs it, and the object
// written from it.
void run_tool_program(const StepRequest& request, const char* program, StepRun& run)
{
    if (!open_output(StepOutput::text, request.output, true) || !close_output(StepOutput::text)) {
        run.problem = StepProblem{"cannot write", nullptr};
        return;
    }
    // The tool writes the temporary, and its messages name it.
    StepRequest tool_request = request;
    tool_request.output = output_name(StepOutput::text);
    char* tool_vector[6] = {};
    tool_vector[0] = const_cast<char*>(program);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    for (int i = 0; i < request.tool_argument_count; ++i)
        tool_vector[i + 1] = request.tool_arguments[i];
    tool_vector[2] = const_cast<char*>(tool_request.output);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    TextBuffer tool_output = text_buffer(tool_output_block, sizeof tool_output_block);
    const ProcessEnding ending = run_captured(program, tool_vector, tool_output);
    run.outcome = classify_run(tool_request, ending, tool_output);
    tool_output_shown = tool_output;
    if (run.outcome.reason != Reason::success)
        return;
    if (!output_written(StepOutput::text)) {
        run.problem = StepProblem{"no output", nullptr};
        return;
    }
    if (request.object == nullptr && request.header == nullptr)
        return;
    run.problem = read_written_definition(request, tool_request.output);
    if (run.problem.words != nullptr || request.object == nullptr)
        return;
    run.problem = read_step_target(request, definition.size);
    if (run.problem.words != nullptr)
        return;
    if (!open_output(StepOutput::object, request.object, false)) {
        run.problem = StepProblem{"cannot write the object file", request.object};
        return;
    }
    run.problem = write_step_object(request, definition.bytes, definition.size, nullptr);
    if (run.problem.words == nullptr && !close_output(StepOutput::object))
        run.problem = StepProblem{"cannot write the object file", request.object};
}

// An input above mkarray's limit made into its text, and its object, by pieces.
void write_text_by_pieces(const StepRequest& request, StepRun& run)
{
    run.problem = open_input(request.input, kLargestDefinition);
    if (run.problem.words == nullptr && request.object != nullptr)
        run.problem = read_step_target(request, input_size());
    if (run.problem.words == nullptr && !open_output(StepOutput::text, request.output, false))
        run.problem = StepProblem{"cannot write", nullptr};
    if (run.problem.words == nullptr && request.object != nullptr &&
        !open_output(StepOutput::object, request.object, false))
        run.problem = StepProblem{"cannot write the object file", request.object};
    if (run.problem.words == nullptr)
        run.problem = write_by_pieces(request, PieceBytes{input_source(), input_size(), 0});
    // A problem of the input is why the pieces stopped short: it comes first.
    if (const StepProblem read = close_input(); read.words != nullptr)
        run.problem = read;
    definition.size = static_cast<std::size_t>(input_size());
}

// The object alone, its bytes the input's, read once in pieces.
void write_object_alone(const StepRequest& request, StepRun& run)
{
    run.problem = open_input(request.input, kLargestHeldInput);
    if (run.problem.words == nullptr)
        run.problem = read_step_target(request, input_size());
    if (run.problem.words == nullptr && !open_output(StepOutput::object, request.output, false))
        run.problem = StepProblem{"cannot write the object file", request.output};
    if (run.problem.words == nullptr) {
        const ArraySource source = input_source();
        run.problem = write_step_object(request, nullptr, input_size(), &source);
        if (run.problem.words == nullptr && !close_output(StepOutput::object))
            run.problem = StepProblem{"cannot write the object file", request.output};
    }
    // A problem of the input is why the object stopped short: it comes first.
    if (const StepProblem read = close_input(); read.words != nullptr)
        run.problem = read;
    definition.size = static_cast<std::size_t>(input_size());
}

// The outputs made, each as a temporary: OUT (and the object), then the
// header and the depfile.
void make_outputs(const StepRequest& request, const char* program, StepRun& run)
{
    if (request.tool == StepTool::catalogue) {
        run.problem = write_catalogue_step(request, run.input_size);
        return;
    }
    const bool size_known = regular_file_size(request.input, run.input_size);
    if (!size_known)
        run.input_size = 0;
    if (request.tool == StepTool::object)
        write_object_alone(request, run);
    else if (request.tool == StepTool::mkarray && size_known && run.input_size > kLargestDefinition)
        write_text_by_pieces(request, run);
    else
        run_tool_program(request, program, run);
    if (succeeded(run) && request.header != nullptr)
        run.problem = write_header(request, definition.size);
    if (succeeded(run) && request.depfile != nullptr)
        run.problem = write_depfile(request);
}

void report_failure(const StepRequest& request, const StepRun& run, const char* program)
{
    print_failure_line(request, run.outcome, run.problem, program, run.input_size);
    if (run.outcome.shows_output) {
        (void)std::fwrite(tool_output_shown.bytes, 1, tool_output_shown.size, stderr);
        if (tool_output_shown.overflowed)
            print_error("\n(and more)\n");
    }
}

}  // namespace

int run_build_step(int argc, char** argv)
{
    prepare_to_start_programs();
    prepare_for_writing();
    const ParsedCommand command = parse_command(argc, argv);
    switch (command.kind) {
    case ParsedCommand::Kind::help:
        print_step_usage(stdout);
        return step_status::success;
    case ParsedCommand::Kind::version:
        (void)std::fputs("datatools-run " DATATOOLS_VERSION "\n", stdout);
        return step_status::success;
    case ParsedCommand::Kind::describe:
        return describe_template(command.request.template_file);
    case ParsedCommand::Kind::usage_error:
        return refuse_call(command.problem, command.detail, nullptr, Usage::shown);
    case ParsedCommand::Kind::step:
        break;
    }
    const StepRequest& request = command.request;
    const char* const program =
        request.program != nullptr ? request.program : program_beside_this_one(request.tool_name, argc, argv);
    if (const int refused = refuse_before_running(request, program, argc, argv); refused != step_status::success)
        return refused;

    const StepFiles files = step_files(request);
    for (std::size_t i = kFirstOutput; i < kFileCount; ++i) {
        if (files.path[i] != nullptr)
            make_parent_folders(files.path[i]);
    }
    StepRun run{Outcome{Reason::success, 0, false}, kNoProblem, 0};
    run.problem =
        lock_outputs(writes_text(request) || request.tool == StepTool::resstamp ? StepOutput::text : StepOutput::object,
                     request.output);
    if (run.problem.words == nullptr)
        make_outputs(request, program, run);
    if (succeeded(run))
        run.problem = keep_outputs();
    drop_outputs();
    unlock_outputs();
    if (succeeded(run))
        return step_status::success;
    report_failure(request, run, program);
    return step_status::failure;
}
