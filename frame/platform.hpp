// The platform layer: the only place that knows which operating system the
// tools run on. Everything else uses the C and C++ standard libraries alone.
#pragma once

#include <string_view>

// The full path of the running program file, for the usage line; never null.
// Falls back to entry 0 as it stands, or to "", when the system tells nothing.
const char* program_path(int argc, char** argv);

// Puts standard output in binary, unbuffered mode: the frame does its own
// buffering and CR LF translation, so no runtime may add a second CR.
void prepare_standard_output();

#if !defined(_WIN32)
// Resolves a command word to a full path the way a POSIX shell found it:
// realpath when it holds a slash, otherwise the first executable regular file
// in the directories of search_path (an empty entry meaning the current one).
// Writes into out (at least 4096 bytes) and returns false when nothing fits.
bool resolve_command_word(const char* command_word, const char* search_path, char* out);
#endif
