// datatools-run: runs mkarray or resstamp as one build step and reports the
// outcome as build tools expect it (status 0 on success), with one English
// line on the error stream otherwise. The parts below are kept apart from the
// flow so that each can be tried on its own.
#pragma once

#include <cstddef>

#include "system.hpp"
#include "text_buffer.hpp"

// datatools-run's own exit statuses.
namespace step_status {
inline constexpr int success = 0;
inline constexpr int failure = 1;  // the step failed; its outputs are removed
inline constexpr int usage = 2;    // datatools-run itself was called wrongly
}  // namespace step_status

enum class StepTool { mkarray, resstamp };

struct StepRequest {
    StepTool tool;
    const char* tool_name;
    const char* program;    // --program, or nullptr for the one beside datatools-run
    const char* header;     // --header (mkarray only), or nullptr
    const char* depfile;    // --depfile, or nullptr
    char** tool_arguments;  // IN OUT NAME, or IN OUT TYPE ID, as given
    int tool_argument_count;
    const char* input;
    const char* output;
};

// What the command line asked for. On a usage error, problem says what is
// wrong and detail (possibly "") which word.
struct ParsedCommand {
    enum class Kind { step, help, version, usage_error };
    Kind kind;
    StepRequest request;
    const char* problem;
    const char* detail;
};

ParsedCommand parse_command(int argc, char** argv);

enum class Reason {
    success,
    usage,
    cannot_read,
    cannot_write,
    too_large,
    no_memory,
    ended_by_status,
    ended_by_signal,
    cannot_start,
};

struct Outcome {
    Reason reason;
    int number;         // the status, the signal or the error code, where the reason has one
    bool shows_output;  // the tool's output is not one of its known texts: pass it on
};

// Tells what a run of the tool came to from how it ended and what it printed:
// success is status 1 with nothing printed; a failure is named by the tool's
// own message (Shift_JIS, CR LF) when it is one of its known texts.
Outcome classify_run(const StepRequest& request, ProcessEnding ending, const TextBuffer& output);

// Appends name as Make and Ninja both read it back from a depfile: blanks and
// '#' after a backslash (with the backslashes before them doubled), '$' as
// "$$". False when name holds a byte that one of them cannot read back
// (a control byte, or one of "'&;*?<>|^` and the backquote).
bool append_depfile_name(TextBuffer& text, const char* name);

// The name for path in a depfile read in folder (absolute): relative to it
// when path is absolute and lies inside folder, or anywhere through ".."
// steps when through_parents; otherwise path as given.
void append_name_from(TextBuffer& text, const char* path, const char* folder, bool through_parents);

bool is_c_identifier(const char* name);

// The count N of a definition that begins "char NAME[N]={", or -1 when the
// bytes begin otherwise.
long array_size_in_definition(const char* bytes, std::size_t size, const char* name);

// The declaration header of the array: extern char NAME[size]; for C and C++.
void compose_header(TextBuffer& text, const char* name, long size);

// The Windows command line whose splitting by the C runtime gives back
// arguments exactly (arguments[0], the program, quoted as a path).
void compose_windows_command_line(TextBuffer& text, char* const* arguments);

int run_build_step(int argc, char** argv);
