// What datatools-run asks of the operating system: a sound process state,
// starting a program with its standard output captured, which file a name
// reaches, the state of a step's files, their folders and their removal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_buffer.hpp"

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
void prepare_step_process();

// Why program may not be started by a step (on Windows, anything but a .exe:
// a batch file goes through cmd.exe, which no quoting makes safe), or nullptr.
const char* program_refusal(const char* program);

// An argument that reached this process changed from what was typed (on
// Windows, a character the ANSI code page cannot carry, which the runtime
// maps to a look-alike), or nullptr when every argument is exact.
const char* argument_not_exact(int argc, char** argv);

// Starts program directly, never through a shell, with arguments as its
// argument vector (arguments[0] is the program's own entry; a null entry ends
// the vector). Standard input and error are this process's own; standard
// output goes through a pipe into output; what does not fit there is read and
// dropped (output.overflowed tells), so the program never blocks on a full
// pipe. Waits for the program to end.
ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output);

// The system's words for an error code from ProcessEnding::number, in English.
const char* system_error_text(int code);

// Whether a byte opens a two-byte character of the code page, whose second
// byte may be 0x5C, which is then no backslash.
using LeadByteTest = bool (*)(unsigned char byte);

// Code page 932 (Shift_JIS): lead bytes 0x81-0x9F and 0xE0-0xFC.
inline bool is_code_page_932_lead_byte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The Windows command line whose splitting by the C runtime, under the code
// page whose lead bytes is_lead_byte tells, gives back arguments exactly
// (arguments[0], the program, quoted as a path). False when no command line
// can carry them: a quote in the program, or an argument that ends in a
// lead byte, which would take the next byte of the line as its second. Kept
// apart from the Windows process code so that it can be tried anywhere.
bool compose_windows_command_line(TextBuffer& text, char* const* arguments, LeadByteTest is_lead_byte);

// What a step tells about one of its files before and after the run: the
// name itself (a link is not followed), so that a failed step removes only
// what its run created or changed.
struct FileState {
    bool exists;
    bool regular;
    std::uint64_t volume;
    std::uint64_t index;
    std::uint64_t size;
    std::int64_t modified;  // nanoseconds, or the system's own unit
    std::int64_t changed;
};

FileState file_state(const char* path);

inline bool same_state(const FileState& before, const FileState& after)
{
    return before.exists == after.exists &&
           (!before.exists ||
            (before.regular == after.regular && before.volume == after.volume && before.index == after.index &&
             before.size == after.size && before.modified == after.modified && before.changed == after.changed));
}

// Whether two names reach one file: the same file now (symbolic and hard
// links included), or the same place for a file still to be made.
bool names_same_file(const char* first, const char* second);

// Whether the name (links followed) is a regular file or a device: where a
// tool's output can be.
bool holds_output(const char* path);

// What a name reaches, links followed: nothing that can be told (no file
// yet, or a name the system refuses), a regular file, a device, a folder, or
// a named pipe or socket, which a step neither reads as a template nor
// writes: opening a pipe waits for its other end.
enum class FileKind { missing, regular, device, folder, pipe };

FileKind file_kind(const char* path);

// Reads the whole regular file at path into block, at most capacity bytes;
// a named pipe or a device put in its place is refused, never waited on.
enum class WholeRead { done, not_regular, cannot_read, too_large };

WholeRead read_regular_file(const char* path, unsigned char* block, std::size_t capacity, std::size_t& size);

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
