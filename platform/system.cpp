// Starting a program with its standard output through a pipe, folders and
// removal: POSIX and Windows side by side.
#include "system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.hpp"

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
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Keeps what fits and drops the rest, noting that something was dropped.
void take_output(TextBuffer& output, const char* bytes, std::size_t size)
{
    const std::size_t room = output.capacity - output.size;
    append_bytes(output, bytes, size < room ? size : room);
    if (size > room)
        output.overflowed = true;
}

// The bytes of the character at 'at': a lead byte and the byte after it are
// one character, whatever that byte looks like; 0 for a lead byte that ends
// the text, whose second byte would be the next one on the line.
std::size_t character_size(const char* at, LeadByteTest is_lead_byte)
{
    if (!is_lead_byte(static_cast<unsigned char>(*at)))
        return 1;
    return at[1] != '\0' ? 2 : 0;
}

bool append_argument(TextBuffer& text, const char* word, LeadByteTest is_lead_byte)
{
    bool plain = word[0] != '\0';
    for (const char* at = word; *at != '\0';) {
        const std::size_t size = character_size(at, is_lead_byte);
        if (size == 0)
            return false;
        if (size == 1 && std::strchr(" \t\n\v\"", *at) != nullptr)
            plain = false;
        at += size;
    }
    // A word without blanks or quotes goes as it stands: its backslashes are literal.
    if (plain) {
        append_text(text, word);
        return true;
    }
    append_byte(text, '"');
    std::size_t backslashes = 0;
    for (const char* at = word;;) {
        if (*at == '\\') {
            ++backslashes;
            ++at;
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
        const std::size_t size = character_size(at, is_lead_byte);
        append_bytes(text, at, size);
        at += size;
    }
    append_byte(text, '"');
    return true;
}

}  // namespace

// The Windows side's command line, kept outside its #if so that it can be
// tried on any system.
bool compose_windows_command_line(TextBuffer& text, char* const* arguments, LeadByteTest is_lead_byte)
{
    // The program's own entry runs to the next quote: a path holds none, so
    // quoting it whole is enough.
    append_byte(text, '"');
    for (const char* at = arguments[0]; *at != '\0';) {
        const std::size_t size = character_size(at, is_lead_byte);
        if (size == 0 || *at == '"')
            return false;
        append_bytes(text, at, size);
        at += size;
    }
    append_byte(text, '"');
    for (char* const* argument = arguments + 1; *argument != nullptr; ++argument) {
        append_byte(text, ' ');
        if (!append_argument(text, *argument, is_lead_byte))
            return false;
    }
    return true;
}

#if defined(_WIN32)

namespace {

char command_line_block[4 * 32768];
char error_text_block[32];

// The lead bytes of the ANSI code page, in which the C runtime splits the
// command line back (none in UTF-8, whose bytes above 0x7F are never a
// backslash or a quote).
bool is_ansi_lead_byte(unsigned char byte)
{
    return IsDBCSLeadByteEx(GetACP(), byte) != 0;
}

}  // namespace

ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output)
{
    TextBuffer command_line = text_buffer(command_line_block, sizeof command_line_block);
    if (!compose_windows_command_line(command_line, arguments, is_ansi_lead_byte))
        return ProcessEnding{ProcessEnding::Kind::not_started, ERROR_INVALID_PARAMETER};
    if (!terminate_text(command_line))
        return ProcessEnding{ProcessEnding::Kind::not_started, ERROR_FILENAME_EXCED_RANGE};

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &inheritable, 0) == 0)
        return ProcessEnding{ProcessEnding::Kind::not_started, static_cast<int>(GetLastError())};
    // Only the program's end of the pipe is handed down.
    (void)SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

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
    const DWORD start_error = GetLastError();
    (void)CloseHandle(write_end);
    if (started == 0) {
        (void)CloseHandle(read_end);
        return ProcessEnding{ProcessEnding::Kind::not_started, static_cast<int>(start_error)};
    }
    (void)CloseHandle(process.hThread);

    char piece[4096];
    DWORD received = 0;
    while (ReadFile(read_end, piece, sizeof piece, &received, nullptr) != 0 && received > 0)
        take_output(output, piece, received);
    (void)CloseHandle(read_end);

    DWORD status = 0;
    (void)WaitForSingleObject(process.hProcess, INFINITE);
    (void)GetExitCodeProcess(process.hProcess, &status);
    (void)CloseHandle(process.hProcess);
    return ProcessEnding{ProcessEnding::Kind::exited, static_cast<int>(status)};
}

const char* system_error_text(int code)
{
    // Words of our own, in English whatever the system's language (the
    // system's text would be in it), for the codes a start meets.
    struct ErrorWords {
        DWORD code;
        const char* words;
    };
    static const ErrorWords kWords[] = {
        {ERROR_FILE_NOT_FOUND, "file not found"},
        {ERROR_PATH_NOT_FOUND, "path not found"},
        {ERROR_ACCESS_DENIED, "access denied"},
        {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
        {ERROR_OUTOFMEMORY, "not enough memory"},
        {ERROR_SHARING_VIOLATION, "in use by another process"},
        {ERROR_INVALID_PARAMETER, "invalid parameter"},
        {ERROR_FILENAME_EXCED_RANGE, "name or command line too long"},
        {ERROR_INVALID_NAME, "invalid name"},
        {ERROR_BAD_PATHNAME, "invalid path"},
        {ERROR_BAD_EXE_FORMAT, "not a program"},
        {ERROR_EXE_MACHINE_TYPE_MISMATCH, "a program for another machine"},
        {ERROR_DIRECTORY, "invalid folder name"},
    };
    for (const ErrorWords& entry : kWords) {
        if (entry.code == static_cast<DWORD>(code))
            return entry.words;
    }
    (void)std::snprintf(error_text_block, sizeof error_text_block, "error %d", code);
    return error_text_block;
}

namespace {

bool make_folder(const char* path)
{
    return CreateDirectoryA(path, nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

void remove_regular_file(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return;
    (void)DeleteFileA(path);
}

void prepare_step_process()
{
}

const char* program_refusal(const char* program)
{
    const std::size_t size = std::strlen(program);
    if (size >= 4 && _stricmp(program + size - 4, ".exe") == 0)
        return nullptr;
    return "only a .exe program can be started (a batch file would run through cmd.exe):";
}

const char* argument_not_exact(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (!argument_is_exact(i, argv[i]))
            return argv[i];
    }
    return nullptr;
}

namespace {

HANDLE open_for_information(const char* path, DWORD flags)
{
    // No access asked for: only the file's information is read.
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

std::int64_t file_time(LARGE_INTEGER time)
{
    return time.QuadPart;
}

}  // namespace

FileState file_state(const char* path)
{
    const HANDLE handle = open_for_information(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE)
        return FileState{};
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    const bool known = GetFileInformationByHandle(handle, &information) != 0 &&
                       GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) != 0;
    const bool regular =
        GetFileType(handle) == FILE_TYPE_DISK &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    (void)CloseHandle(handle);
    if (!known)
        return FileState{true, false, 0, 0, 0, 0, 0};
    return FileState{true,
                     regular,
                     information.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                     (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                     file_time(times.LastWriteTime),
                     file_time(times.ChangeTime)};
}

namespace {

char first_full[kPathCapacity];
char second_full[kPathCapacity];
wchar_t first_wide[kPathCapacity];
wchar_t second_wide[kPathCapacity];

bool full_wide_name(const char* name, char* full, wchar_t* wide)
{
    const DWORD size = GetFullPathNameA(name, kPathCapacity, full, nullptr);
    return size > 0 && size < kPathCapacity &&
           MultiByteToWideChar(CP_ACP, 0, full, -1, wide, static_cast<int>(kPathCapacity)) > 0;
}

}  // namespace

bool names_same_file(const char* first, const char* second)
{
    if (std::strcmp(first, second) == 0 || same_file(identify_path(first), identify_path(second)))
        return true;
    // A file still to be made: the same full name in any case, as the file
    // system compares names: character by character (a second byte such as
    // 'A' is no letter) and in every script ("É" is "é").
    return full_wide_name(first, first_full, first_wide) && full_wide_name(second, second_full, second_wide) &&
           CompareStringOrdinal(first_wide, -1, second_wide, -1, TRUE) == CSTR_EQUAL;
}

bool holds_output(const char* path)
{
    const HANDLE handle = open_for_information(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(handle);
    const bool folder = GetFileInformationByHandle(handle, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (void)CloseHandle(handle);
    return type == FILE_TYPE_CHAR || (type == FILE_TYPE_DISK && !folder);
}

FileKind file_kind(const char* path)
{
    const HANDLE handle = open_for_information(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return FileKind::missing;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(handle);
    const bool folder = GetFileInformationByHandle(handle, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (void)CloseHandle(handle);
    if (folder)
        return FileKind::folder;
    if (type == FILE_TYPE_DISK)
        return FileKind::regular;
    return type == FILE_TYPE_CHAR ? FileKind::device : FileKind::pipe;
}

WholeRead read_regular_file(const char* path, unsigned char* block, std::size_t capacity, std::size_t& size)
{
    size = 0;
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return WholeRead::cannot_read;
    WholeRead result = WholeRead::done;
    if (GetFileType(handle) != FILE_TYPE_DISK)
        result = WholeRead::not_regular;
    while (result == WholeRead::done) {
        // One byte past the capacity tells a file that is too large.
        unsigned char spare = 0;
        unsigned char* const into = size < capacity ? block + size : &spare;
        const std::size_t room = size < capacity ? capacity - size : 1;
        const DWORD wanted = room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
        DWORD got = 0;
        if (ReadFile(handle, into, wanted, &got, nullptr) == 0)
            result = WholeRead::cannot_read;
        else if (got == 0)
            break;
        else if (size >= capacity)
            result = WholeRead::too_large;
        else
            size += got;
    }
    (void)CloseHandle(handle);
    return result;
}

bool current_folder(char* out, std::size_t capacity)
{
    const DWORD size = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
    return size > 0 && size < capacity;
}

bool is_absolute_path(const char* path)
{
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                       is_folder_separator(path[2]);
    return drive || (is_folder_separator(path[0]) && is_folder_separator(path[1]));
}

#else

ProcessEnding run_captured(const char* program, char* const* arguments, TextBuffer& output)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return ProcessEnding{ProcessEnding::Kind::not_started, errno};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    (void)posix_spawn_file_actions_init(&actions);
    (void)posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    (void)posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    (void)posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    (void)posix_spawnattr_init(&attributes);
    // This process ignores SIGPIPE and SIGXFSZ, and may have been started with
    // SIGCHLD ignored; the program meets them at their defaults, as from a shell.
    sigset_t defaults;
    (void)sigemptyset(&defaults);
    (void)sigaddset(&defaults, SIGPIPE);
    (void)sigaddset(&defaults, SIGXFSZ);
    (void)sigaddset(&defaults, SIGCHLD);
    (void)posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int start_error = posix_spawn(&child, program, &actions, &attributes, arguments, environ);
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    (void)close(pipe_ends[1]);
    if (start_error != 0) {
        (void)close(pipe_ends[0]);
        return ProcessEnding{ProcessEnding::Kind::not_started, start_error};
    }

    char piece[4096];
    for (;;) {
        const ssize_t received = read(pipe_ends[0], piece, sizeof piece);
        if (received > 0)
            take_output(output, piece, static_cast<std::size_t>(received));
        else if (received == 0 || errno != EINTR)
            break;
    }
    (void)close(pipe_ends[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return ProcessEnding{ProcessEnding::Kind::not_started, errno};
    }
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
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

}  // namespace

void remove_regular_file(const char* path)
{
    struct stat status {};
    if (lstat(path, &status) == 0 && S_ISREG(status.st_mode))
        (void)unlink(path);
}

void prepare_step_process()
{
    (void)std::signal(SIGCHLD, SIG_DFL);
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        // The lowest free descriptor is this one: those below it are open.
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF)
            (void)open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

const char* program_refusal(const char*)
{
    return nullptr;
}

const char* argument_not_exact(int, char**)
{
    return nullptr;
}

FileState file_state(const char* path)
{
    struct stat status {};
    if (lstat(path, &status) != 0)
        return FileState{};
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return FileState{true,
                     S_ISREG(status.st_mode),
                     static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size),
                     nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

namespace {

// Where a name leads: the real path of its longest existing part, then its
// other components as written ("." dropped, ".." taken back). A symbolic link
// at the end that points nowhere yet is followed, as writing through it would.
bool resolved_name(const char* path, TextBuffer& out, int links_left)
{
    const std::size_t size = std::strlen(path);
    if (size == 0 || size >= kPathCapacity)
        return false;
    struct stat status {};
    if (stat(path, &status) != 0 && lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
        char target[kPathCapacity];
        const ssize_t target_size = readlink(path, target, sizeof target - 1);
        if (links_left == 0 || target_size <= 0)
            return false;
        target[target_size] = '\0';
        if (target[0] == '/')
            return resolved_name(target, out, links_left - 1);
        std::size_t folder_end = size;
        while (folder_end > 0 && path[folder_end - 1] != '/')
            --folder_end;
        char joined[2 * kPathCapacity];
        TextBuffer link_relative = text_buffer(joined, sizeof joined);
        append_bytes(link_relative, path, folder_end);
        append_text(link_relative, target);
        return terminate_text(link_relative) && resolved_name(joined, out, links_left - 1);
    }

    char prefix[kPathCapacity];
    char real[kPathCapacity];
    std::size_t end = size;
    for (;;) {
        std::memcpy(prefix, path, end);
        prefix[end] = '\0';
        if (realpath(end == 0 ? "." : prefix, real) != nullptr)
            break;
        if (end == 0)
            return false;
        while (end > 0 && path[end - 1] != '/')
            --end;
        while (end > 1 && path[end - 1] == '/')
            --end;
    }
    append_text(out, real);
    for (const char* at = path + end; *at != '\0';) {
        while (*at == '/')
            ++at;
        const char* const start = at;
        while (*at != '\0' && *at != '/')
            ++at;
        const std::size_t component = static_cast<std::size_t>(at - start);
        if (component == 0 || (component == 1 && start[0] == '.'))
            continue;
        if (component == 2 && start[0] == '.' && start[1] == '.') {
            while (out.size > 1 && out.bytes[out.size - 1] != '/')
                --out.size;
            if (out.size > 1)
                --out.size;
            continue;
        }
        if (out.size > 1)
            append_byte(out, '/');
        append_bytes(out, start, component);
    }
    return !out.overflowed;
}

char first_resolved[kPathCapacity];
char second_resolved[kPathCapacity];

}  // namespace

bool names_same_file(const char* first, const char* second)
{
    if (std::strcmp(first, second) == 0 || same_file(identify_path(first), identify_path(second)))
        return true;
    TextBuffer first_name = text_buffer(first_resolved, sizeof first_resolved);
    TextBuffer second_name = text_buffer(second_resolved, sizeof second_resolved);
    constexpr int kLinksFollowed = 8;
    return resolved_name(first, first_name, kLinksFollowed) && resolved_name(second, second_name, kLinksFollowed) &&
           first_name.size == second_name.size && std::memcmp(first_resolved, second_resolved, first_name.size) == 0;
}

bool holds_output(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode));
}

FileKind file_kind(const char* path)
{
    struct stat status {};
    if (stat(path, &status) != 0)
        return FileKind::missing;
    if (S_ISREG(status.st_mode))
        return FileKind::regular;
    if (S_ISDIR(status.st_mode))
        return FileKind::folder;
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? FileKind::device : FileKind::pipe;
}

WholeRead read_regular_file(const char* path, unsigned char* block, std::size_t capacity, std::size_t& size)
{
    size = 0;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return WholeRead::cannot_read;
    struct stat status {};
    WholeRead result = WholeRead::done;
    if (fstat(descriptor, &status) != 0)
        result = WholeRead::cannot_read;
    else if (!S_ISREG(status.st_mode))
        result = WholeRead::not_regular;
    while (result == WholeRead::done) {
        // One byte past the capacity tells a file that is too large.
        unsigned char spare = 0;
        unsigned char* const into = size < capacity ? block + size : &spare;
        const ssize_t got = read(descriptor, into, size < capacity ? capacity - size : 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            result = WholeRead::cannot_read;
        else if (got == 0)
            break;
        else if (size >= capacity)
            result = WholeRead::too_large;
        else
            size += static_cast<std::size_t>(got);
    }
    (void)close(descriptor);  // read only
    return result;
}

namespace {

// Whether PWD can name the current folder as "pwd -L" would: absolute, with
// no "." or ".." steps, and reaching the folder getcwd names.
bool logical_folder(const char* pwd, const char* physical)
{
    if (pwd == nullptr || pwd[0] != '/')
        return false;
    for (const char* at = pwd; *at != '\0'; ++at) {
        if (*at != '/' || at[1] != '.')
            continue;
        const char after = at[at[2] == '.' ? 3 : 2];
        if (after == '/' || after == '\0')
            return false;
    }
    struct stat logical {};
    struct stat real {};
    return stat(pwd, &logical) == 0 && stat(physical, &real) == 0 && logical.st_dev == real.st_dev &&
           logical.st_ino == real.st_ino;
}

}  // namespace

// The folder as the build tool names it: a shell that entered it through a
// symbolic link keeps that path in PWD, and so do the paths the build gives.
bool current_folder(char* out, std::size_t capacity)
{
    if (getcwd(out, capacity) == nullptr)
        return false;
    const char* const pwd = std::getenv("PWD");
    if (logical_folder(pwd, out) && std::strlen(pwd) < capacity)
        std::memcpy(out, pwd, std::strlen(pwd) + 1);
    return true;
}

bool is_absolute_path(const char* path)
{
    return path[0] == '/';
}

#endif

namespace {

// The bytes of a path's character: on Windows a lead byte of the ANSI code
// page and its second byte, which may be 0x5C, are one character, never a
// folder separator.
std::size_t path_character_size(const char* at)
{
#if defined(_WIN32)
    return is_ansi_lead_byte(static_cast<unsigned char>(at[0])) && at[1] != '\0' ? 2 : 1;
#else
    (void)at;
    return 1;
#endif
}

}  // namespace

void make_parent_folders(const char* file_path)
{
    char folder[kPathCapacity];
    const std::size_t size = std::strlen(file_path);
    if (size >= sizeof folder)
        return;
    std::memcpy(folder, file_path, size + 1);
    // Each folder on the way, from the first below the root to the file's own.
    char previous = '/';
    for (std::size_t end = 0, step = 1; end < size; end += step) {
        step = path_character_size(folder + end);
        if (step == 1 && is_folder_separator(folder[end]) && !is_folder_separator(previous) && previous != ':') {
            folder[end] = '\0';
            (void)make_folder(folder);
            folder[end] = file_path[end];
        }
        // A two-byte character is a name's, whatever its second byte.
        previous = step == 1 ? folder[end] : 'x';
    }
}
