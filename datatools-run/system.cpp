// Starting a program with its standard output through a pipe, folders and
// removal: POSIX and Windows side by side.
#include "system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.hpp"
#include "step.hpp"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <direct.h>
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Keeps what fits and drops the rest, noting that something was dropped.
void take_output(TextBuffer& output, const char* bytes, std::size_t size)
{
    // Room may be smaller than the piece: with capacity 10, size 8 and a piece of 5 bytes, 2 are
    // kept and overflowed is set. A piece that fits exactly does not set it.
    const std::size_t room = output.capacity - output.size;
    append_bytes(output, bytes, size < room ? size : room);
    if (size > room)
        output.overflowed = true;
}

}  // namespace

#if defined(_WIN32)

namespace {

// Static, so its 131072 bytes stay off the stack. Each run_captured call composes into it afresh,
// so calls must not overlap.
char command_line_block[4 * 32768];
// Holds what system_error_text returns; the next call overwrites it.
char error_text_block[512];

}  // namespace

// Composes the command line, opens the pipe, starts the program, drains the pipe and only then
// waits. A failure before the process exists comes back as not_started with a system error code.
ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output)
{
    TextBuffer command_line = text_buffer(command_line_block, sizeof command_line_block);
    compose_windows_command_line(command_line, arguments);
    // A line that cannot be ended within the block stops here, while there is no handle to release
    // yet. The code is a system one, so system_error_text can look it up.
    if (!terminate_text(command_line))
        return ProcessEnding{ProcessEnding::Kind::not_started, ERROR_FILENAME_EXCED_RANGE};

    // TRUE makes both ends of the pipe inheritable; the read end loses that again below.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &inheritable, 0) == 0)
        return ProcessEnding{ProcessEnding::Kind::not_started, static_cast<int>(GetLastError())};
    // Only the program's end of the pipe is handed down.
    (void)SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    // With STARTF_USESTDHANDLES the program takes all three standard handles from this structure,
    // so input and error are filled in too, though they stay this process's own.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The program by its path alone: no search, no shell.
    const BOOL started =
        CreateProcessA(program, command_line_block, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // Read at once, because the CloseHandle below could replace the thread's last error. It counts
    // only when started is 0.
    const DWORD start_error = GetLastError();
    (void)CloseHandle(write_end);
    // This process's write end is closed by now in either case. Were it still open, the read loop
    // below would never see the end of the pipe.
    if (started == 0) {
        (void)CloseHandle(read_end);
        return ProcessEnding{ProcessEnding::Kind::not_started, static_cast<int>(start_error)};
    }
    (void)CloseHandle(process.hThread);

    char piece[4096];
    DWORD received = 0;
    // ReadFile fails once the last write handle is closed, which is the normal way out. The loop
    // comes before the wait because a program stuck on a full pipe would never exit.
    while (ReadFile(read_end, piece, sizeof piece, &received, nullptr) != 0 && received > 0)
        take_output(output, piece, received);
    (void)CloseHandle(read_end);

    DWORD status = 0;
    (void)WaitForSingleObject(process.hProcess, INFINITE);
    (void)GetExitCodeProcess(process.hProcess, &status);
    (void)CloseHandle(process.hProcess);
    // The exit code is an unsigned 32-bit value, so a large one turns negative here: 0xC0000005
    // becomes -1073741819.
    return ProcessEnding{ProcessEnding::Kind::exited, static_cast<int>(status)};
}

const char* system_error_text(int code)
{
    // No insert arguments are passed, so IGNORE_INSERTS is needed to leave sequences such as %1 in
    // a system text alone.
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(code), 0, error_text_block, sizeof error_text_block, nullptr);
    // Zero means there is no text for the code, and the number is printed instead. size stays 0,
    // so the trimming loop below does not run.
    if (size == 0)
        (void)std::snprintf(error_text_block, sizeof error_text_block, "error %d", code);
    // The system's text ends in CR LF; the line adds its own end.
    for (DWORD end = size; end > 0 && (error_text_block[end - 1] == '\r' || error_text_block[end - 1] == '\n'); --end)
        error_text_block[end - 1] = '\0';
    return error_text_block;
}

namespace {

// A name already taken counts as success, so make_parent_folders can go over existing folders. The
// last error is asked for only after a failed create.
bool make_folder(const char* path)
{
    return CreateDirectoryA(path, nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

void remove_regular_file(const char* path)
{
    // For a link these are the attributes of the link itself, not of its target, so the reparse
    // point test below can keep links.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return;
    (void)DeleteFileA(path);
}

bool current_folder(char* out, std::size_t capacity)
{
    // On success the length comes without the terminator; when out is too small, the needed size
    // comes with it. A path of 7 characters gives 7 for capacity 8 (true) and 8 for capacity 7
    // (false).
    const DWORD size = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
    return size > 0 && size < capacity;
}

bool is_absolute_path(const char* path)
{
    // "C:/x" is absolute, but "C:x" depends on the drive's current folder and is not. The tests
    // run left to right and stop at the terminator, so a short path is not read past its end.
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                       is_folder_separator(path[2]);
    // Two leading separators start a network path such as "//server/share". A single one still
    // depends on the current drive and gives false.
    return drive || (is_folder_separator(path[0]) && is_folder_separator(path[1]));
}

#else

ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return ProcessEnding{ProcessEnding::Kind::not_started, errno};

    // The child carries out these actions in the order they are added: the write end must be
    // duplicated onto standard output before the original descriptors are closed.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    (void)posix_spawn_file_actions_init(&actions);
    (void)posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    (void)posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    (void)posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    (void)posix_spawnattr_init(&attributes);
    // This process ignores SIGPIPE and SIGXFSZ; the program meets them at
    // their defaults, as from a shell.
    sigset_t defaults;
    (void)sigemptyset(&defaults);
    (void)sigaddset(&defaults, SIGPIPE);
    (void)sigaddset(&defaults, SIGXFSZ);
    (void)posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno, and takes program as a path
    // without searching PATH.
    const int start_error = posix_spawn(&child, program, &actions, &attributes, arguments, environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    (void)close(pipe_ends[1]);
    // The parent's write end is already closed, started or not; otherwise read below would never
    // return 0.
    if (start_error != 0) {
        (void)close(pipe_ends[0]);
        return ProcessEnding{ProcessEnding::Kind::not_started, start_error};
    }

    char piece[4096];
    for (;;) {
        const ssize_t received = read(pipe_ends[0], piece, sizeof piece);
        // Zero is the end of the pipe. errno is looked at only for a negative result: an
        // interrupted read is repeated, and another error ends the reading but still leads to the
        // wait.
        if (received > 0)
            take_output(output, piece, static_cast<std::size_t>(received));
        else if (received == 0 || errno != EINTR)
            break;
    }
    (void)close(pipe_ends[0]);

    int status = 0;
    // An interrupted wait is repeated, so that the child is collected and its status filled in
    // before it is decoded.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return ProcessEnding{ProcessEnding::Kind::not_started, errno};
    }
    // A program ended by signal 9 gives signalled with 9, one that calls exit(3) gives exited with
    // 3. Only the low 8 bits of an exit status arrive, so exit(256) reads as 0.
    if (WIFSIGNALED(status))
        return ProcessEnding{ProcessEnding::Kind::signalled, WTERMSIG(status)};
    return ProcessEnding{ProcessEnding::Kind::exited, WEXITSTATUS(status)};
}

const char* system_error_text(int code)
{
    return std::strerror(code);
}

namespace {

bool make_folder(const char* path)
{
    // The process's umask narrows 0777. errno is read only after mkdir has failed.
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

}  // namespace

void remove_regular_file(const char* path)
{
    // lstat looks at a link itself, where stat would follow it and report the target as a regular
    // file.
    struct stat status {};
    if (lstat(path, &status) == 0 && S_ISREG(status.st_mode))
        (void)unlink(path);
}

bool current_folder(char* out, std::size_t capacity)
{
    // getcwd also fails when the path and its terminator do not fit in capacity.
    return getcwd(out, capacity) != nullptr;
}

bool is_absolute_path(const char* path)
{
    return path[0] == '/';
}

#endif

void make_parent_folders(const char* file_path)
{
    char folder[kPathCapacity];
    const std::size_t size = std::strlen(file_path);
    // A path that does not fit with its terminator gets no folders at all, rather than folders
    // from a cut name.
    if (size >= sizeof folder)
        return;
    std::memcpy(folder, file_path, size + 1);
    // Each folder on the way, from the first below the root to the file's own.
    for (std::size_t end = 1; end < size; ++end) {
        // Skips the second of two separators and the one after a drive's colon. In "C:/a//b.txt"
        // only the separator after "a" passes, so just "C:/a" is created.
        if (!is_folder_separator(folder[end]) || is_folder_separator(folder[end - 1]) || folder[end - 1] == ':')
            continue;
        // Ends the copy here for one call: "out/gen/x.c" yields "out", then "out/gen". Parents
        // come first, since a folder cannot be created before its parent.
        folder[end] = '\0';
        (void)make_folder(folder);
        // Puts back the separator the path really had, which the next round also needs for its
        // look at folder[end - 1].
        folder[end] = file_path[end];
    }
}
