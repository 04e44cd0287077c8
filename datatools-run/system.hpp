// What datatools-run asks of the operating system: starting a program with its
// standard output captured, the folders of a step's files, and their removal.
#pragma once

#include <cstddef>

#include "text_buffer.hpp"

// How a started program ended, or why it never started.
struct ProcessEnding {
    enum class Kind { exited, signalled, not_started };
    Kind kind;
    int number;  // the exit status, the signal, or the system's error code
};

// Starts program directly, never through a shell, with arguments as its
// argument vector (arguments[0] is the program's own entry; a null entry ends
// the vector). Standard input and error are this process's own; standard
// output goes through a pipe into output; what does not fit there is read and
// dropped (output.overflowed tells), so the program never blocks on a full
// pipe. Waits for the program to end.
ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output);

// The system's words for an error code from ProcessEnding::number.
const char* system_error_text(int code);

// The folder separator of this platform's paths and the suffix of its programs.
#if defined(_WIN32)
inline constexpr const char* kProgramSuffix = ".exe";
#else
inline constexpr const char* kProgramSuffix = "";
#endif

inline bool is_folder_separator(char c)
{
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Creates the missing folders on the way to a file, as a build tool does for
// its outputs; a failure shows when the file itself is written.
void make_parent_folders(const char* file_path);

// Removes path when it is a regular file (a link, a folder or a device stays).
void remove_regular_file(const char* path);

// The current folder as an absolute path, or false when it cannot be told.
bool current_folder(char* out, std::size_t capacity);

// Whether path is absolute on this platform.
bool is_absolute_path(const char* path);
