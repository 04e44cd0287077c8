// The running program as the operating system gives it: its path, whether
// its arguments are exactly what was typed, and a process made ready to write.
#pragma once

// The full path of the running program file, for the usage line; never null.
// Falls back to entry 0 as it stands, or to "", when the system tells nothing.
const char* program_path(int argc, char** argv);

// Whether entry index of the argument vector, argument, is exactly what the
// caller typed. On Windows the C runtime gives the arguments in the ANSI code
// page, which turns a character it lacks into a look-alike ("café.bin"
// into "cafe.bin"); a file must never be reached by such a name. Always true
// elsewhere.
bool argument_is_exact(int index, const char* argument);

// The first argument that reached this process changed from what was typed,
// or nullptr when every argument is exact.
const char* argument_not_exact(int argc, char** argv);

// Readies the process before anything is written. Standard output goes
// binary and unbuffered: the frame does its own buffering and CR LF
// translation, so no runtime may add a second CR. On POSIX a write to a
// closed pipe or past the file-size limit must fail as an ordinary write
// error, not end the process with a signal whose status a caller might read
// as success, so SIGPIPE and SIGXFSZ are ignored.
void prepare_for_writing();

// The suffix of this platform's program files: ".exe" on Windows, "" elsewhere.
const char* program_suffix();

// POSIX only (the Windows program path comes from its module): resolves a
// command word to a full path the way a POSIX shell found it: realpath when
// it holds a slash, otherwise the first executable regular file in the
// directories of search_path (an empty entry meaning the current one).
// Writes into out (at least kPathCapacity bytes) and returns false when
// nothing fits.
bool resolve_command_word(const char* command_word, const char* search_path, char* out);
