// The platform layer: the only place that knows which operating system the
// tools run on. Everything else uses the C and C++ standard libraries alone.
#pragma once

#include <cstdint>
#include <cstdio>

// The full path of the running program file, for the usage line; never null.
// Falls back to entry 0 as it stands, or to "", when the system tells nothing.
const char* program_path(int argc, char** argv);

// Whether entry index of the argument vector, argument, is exactly what the
// caller typed. On Windows the C runtime gives the arguments in the ANSI code
// page, which turns a character it lacks into a look-alike ("café.bin"
// into "cafe.bin"); a file must never be reached by such a name. Always true
// elsewhere.
bool argument_is_exact(int index, const char* argument);

// Readies the process before anything is written. Standard output goes
// binary and unbuffered: the frame does its own buffering and CR LF
// translation, so no runtime may add a second CR. On POSIX a write to a
// closed pipe or past the file-size limit must fail as an ordinary write
// error, not end the process with a signal whose status a caller might read
// as success, so SIGPIPE and SIGXFSZ are ignored.
void prepare_process();

// Which file an open stream or a path names: device and inode on POSIX,
// volume serial number and file index on Windows. Only a regular file is
// ever rewritten in place or emptied; a device such as /dev/null never is.
struct FileIdentity {
    bool known;
    bool regular;
    std::uint64_t volume;
    std::uint64_t index;
};

FileIdentity identify_open_file(std::FILE* file);
// Follows symbolic links; unknown when nothing can be opened or examined there.
FileIdentity identify_path(const char* path);

inline bool same_file(const FileIdentity& first, const FileIdentity& second)
{
    return first.known && second.known && first.volume == second.volume && first.index == second.index;
}

// The same regular file: the case in which the output is the input, rewritten in place.
inline bool same_regular_file(const FileIdentity& first, const FileIdentity& second)
{
    return same_file(first, second) && first.regular && second.regular;
}

#if defined(_WIN32)
inline constexpr std::size_t kPathCapacity = 32768;
#else
inline constexpr std::size_t kPathCapacity = 4096;
#endif

// Opens path for binary writing, created if missing but not emptied: the
// caller first tells which file it is (the input itself is rewritten in
// place), then empties it with cut_file. nullptr when it cannot be opened.
std::FILE* open_without_emptying(const char* path);

int descriptor_of(std::FILE* file);

// A second descriptor of the same open file, which outlives the stream's
// close; -1 when none can be had.
int duplicate_descriptor(int descriptor);
void close_descriptor(int descriptor);

// Cuts (or extends) the file open on descriptor to length bytes.
bool cut_file(int descriptor, std::uint64_t length);

// Writes size bytes at the very start of the file open on descriptor.
bool write_at_start(int descriptor, const unsigned char* bytes, std::size_t size);

#if !defined(_WIN32)
// Resolves a command word to a full path the way a POSIX shell found it:
// realpath when it holds a slash, otherwise the first executable regular file
// in the directories of search_path (an empty entry meaning the current one).
// Writes into out (at least 4096 bytes) and returns false when nothing fits.
bool resolve_command_word(const char* command_word, const char* search_path, char* out);
#endif
