// Starting a program as a build step does: directly, never through a shell,
// its standard output captured, its ending told as a status or a signal.
#pragma once

#include "platform/text_buffer.hpp"

// How a started program ended, or why it never started.
struct ProcessEnding {
    enum class Kind { exited, signalled, not_started };
    Kind kind;
    int number;  // the exit status, the signal, or the system's error code
};

// Readies datatools-run's own process before anything is opened: SIGCHLD at
// its default, so that the tool's status can be waited for, and descriptors
// 0, 1 and 2 open (on the null device if they were closed), so that the pipe
// to the tool never takes the place of a standard stream.
void prepare_to_start_programs();

// Why program may not be started by a step (on Windows, anything but a .exe:
// a batch file goes through cmd.exe, which no quoting makes safe), or nullptr.
const char* program_refusal(const char* program);

// Starts program directly, never through a shell, with arguments as its
// argument vector (arguments[0] is the program's own entry; a null entry ends
// the vector). Standard input and error are this process's own; standard
// output goes through a pipe into output; what does not fit there is read and
// dropped (output.overflowed tells), so the program never blocks on a full
// pipe. Waits for the program to end.
ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output);

// The system's words for an error code from ProcessEnding::number, in English.
const char* system_error_text(int code);
