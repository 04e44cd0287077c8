// Platform specifics: the program path, the process's start, file identity
// and the replacement of a file by a complete new one.
#include "platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// program_path returns a pointer into this buffer, so a later call overwrites an earlier result.
char resolved_path[kPathCapacity];

// The fallback of program_path: never null, even when argv has no entries.
const char* entry_zero_or_empty(int argc, char** argv)
{
    return argc > 0 && argv[0] != nullptr ? argv[0] : "";
}

}  // namespace

#if defined(_WIN32)

const char* program_path(int argc, char** argv)
{
    const DWORD size = GetModuleFileNameA(nullptr, resolved_path, kPathCapacity);
    // A path that does not fit is cut and reported with the full buffer size, so a size equal to
    // the capacity also means failure.
    if (size == 0 || size >= kPathCapacity)
        return entry_zero_or_empty(argc, argv);
    return resolved_path;
}

// Binary mode keeps the C runtime from turning line feeds into CR LF. A text OutputStream has
// already done so, and a second translation would give CR CR LF.
void prepare_process()
{
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

namespace {

FileIdentity identify_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    // An identity with known false stands for any failure; its zero numbers do not name a file.
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0)
        return FileIdentity{false, false, 0, 0};
    // Consoles and pipes are not of disk type, and folders are ruled out by their attribute.
    const bool regular =
        GetFileType(handle) == FILE_TYPE_DISK && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // Volume serial number and file index together identify the file. The index comes in two
    // halves: high 1 and low 2 give 0x100000002.
    return FileIdentity{true, regular, information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace

FileIdentity identify_open_file(std::FILE* file)
{
    // The handle still belongs to file, so it is not closed here, unlike the one identify_path
    // opens.
    return identify_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

FileIdentity identify_path(const char* path)
{
    // No access asked for: only the file's information is read.
    const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileIdentity identity = identify_handle(handle);
    if (handle != INVALID_HANDLE_VALUE)
        (void)CloseHandle(handle);
    return identity;
}

std::FILE* create_replacement(const char* path, Replacement& replacement)
{
    char* file_part = nullptr;
    const DWORD size = GetFullPathNameA(path, kPathCapacity, replacement.target, &file_part);
    // file_part is null when the path ends in a separator and so names no file.
    if (size == 0 || size >= kPathCapacity || file_part == nullptr)
        return nullptr;
    // Counts the last separator too, so the format adds none: for "C:/out/a.bin" it is 7, and
    // process 42 gets a temporary name ending in "~a.bin.42.tmp" in the same folder.
    const std::size_t folder_size = static_cast<std::size_t>(file_part - replacement.target);
    // The process id keeps two runs apart; _O_EXCL refuses a name in use.
    const int written =
        std::snprintf(replacement.temporary, kPathCapacity, "%.*s~%s.%lu.tmp", static_cast<int>(folder_size),
                      replacement.target, file_part, static_cast<unsigned long>(GetCurrentProcessId()));
    if (written < 0 || static_cast<std::size_t>(written) >= kPathCapacity)
        return nullptr;
    const int descriptor =
        _open(replacement.temporary, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    // Without a stream the descriptor is still this function's to close. The new file goes too, so
    // a null result leaves no temporary behind.
    if (file == nullptr) {
        (void)_close(descriptor);
        (void)std::remove(replacement.temporary);
    }
    return file;
}

bool commit_replacement(const Replacement& replacement)
{
    // The stream from create_replacement must be closed first, since Windows does not move a file
    // that is open this way.
    if (MoveFileExA(replacement.temporary, replacement.target, MOVEFILE_REPLACE_EXISTING) != 0)
        return true;
    discard_replacement(replacement);
    return false;
}

#else

namespace {

bool is_executable_file(const char* path)
{
    struct stat status {};
    // The regular file test matters because X_OK also succeeds for a folder that may be entered.
    return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

// Finds a program as a shell would. out receives an absolute path with links resolved and needs
// the room realpath may use; it counts only when the result is true.
bool resolve_command_word(const char* command_word, const char* search_path, char* out)
{
    if (command_word == nullptr || command_word[0] == '\0')
        return false;
    // A word with a slash is already a path, so the search path is not consulted.
    if (std::strchr(command_word, '/') != nullptr)
        return realpath(command_word, out) != nullptr;
    if (search_path == nullptr)
        return false;

    const std::size_t word_size = std::strlen(command_word);
    char candidate[kPathCapacity];
    const char* directory = search_path;
    for (;;) {
        const char* separator = std::strchr(directory, ':');
        const std::size_t directory_size =
            separator != nullptr ? static_cast<std::size_t>(separator - directory) : std::strlen(directory);
        // The 3 covers the "." of an empty entry, the slash and the terminator. An entry that
        // would not fit is passed over and the search goes on.
        if (directory_size + word_size + 3 <= sizeof candidate) {
            std::size_t used = 0;
            // An empty entry means the current folder: with "/bin::/usr/bin", the word "tool" is
            // tried as "/bin/tool", "./tool" and "/usr/bin/tool".
            if (directory_size == 0) {
                candidate[used++] = '.';
            } else {
                // The terminator comes with the command word below.
                std::memcpy(candidate, directory, directory_size);  // NOLINT(bugprone-not-null-terminated-result)
                used = directory_size;
            }
            candidate[used++] = '/';
            std::memcpy(candidate + used, command_word, word_size + 1);
            if (is_executable_file(candidate) && realpath(candidate, out) != nullptr)
                return true;
        }
        // Checked only after the entry was tried, so the last one counts too, even an empty one
        // after a trailing colon.
        if (separator == nullptr)
            return false;
        directory = separator + 1;
    }
}

const char* program_path(int argc, char** argv)
{
#if defined(__linux__)
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t size = readlink("/proc/self/exe", resolved_path, sizeof resolved_path - 1);
    if (size > 0) {
        resolved_path[size] = '\0';
        return resolved_path;
    }
#endif
    const char* command_word = entry_zero_or_empty(argc, argv);
    if (resolve_command_word(command_word, std::getenv("PATH"), resolved_path))
        return resolved_path;
    // When nothing resolves, the word is returned as it was typed, possibly empty.
    return command_word;
}

// With these signals ignored, a write to a closed pipe or past the file size limit fails with an
// error the stream can record, instead of ending the process.
void prepare_process()
{
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

namespace {

FileIdentity identity_of(const struct stat& status)
{
    // Device and inode together identify a file; an inode number alone may recur on another
    // device.
    return FileIdentity{true, S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FileIdentity identify_open_file(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0)
        return FileIdentity{false, false, 0, 0};
    return identity_of(status);
}

FileIdentity identify_path(const char* path)
{
    struct stat status {};
    // stat follows links, so a link and its target give the same identity.
    if (stat(path, &status) != 0)
        return FileIdentity{false, false, 0, 0};
    return identity_of(status);
}

std::FILE* create_replacement(const char* path, Replacement& replacement)
{
    struct stat status {};
    // realpath needs an existing file, so a path not yet there gives null. With links resolved,
    // the later rename replaces the file a link points to and not the link.
    if (realpath(path, replacement.target) == nullptr || stat(replacement.target, &status) != 0)
        return nullptr;
    const char* const last_slash = std::strrchr(replacement.target, '/');
    if (last_slash == nullptr)
        return nullptr;
    // Leaves out the slash, which the format adds. "/out/a.bin" gives 4 and "/out/.a.bin.XXXXXX";
    // "/a.bin" gives 0 and "/.a.bin.XXXXXX".
    const auto folder_size = static_cast<int>(last_slash - replacement.target);
    // A hidden name beside the target; mkstemp makes it unique and creates it.
    const int written = std::snprintf(replacement.temporary, kPathCapacity, "%.*s/.%s.XXXXXX", folder_size,
                                      replacement.target, last_slash + 1);
    if (written < 0 || static_cast<std::size_t>(written) >= kPathCapacity)
        return nullptr;
    const int descriptor = mkstemp(replacement.temporary);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = nullptr;
    // mkstemp creates the file for its owner alone, so the target's permission bits are copied
    // over. If that fails, file stays null and the cleanup below runs.
    if (fchmod(descriptor, status.st_mode & 07777) == 0)
        file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        (void)close(descriptor);
        (void)std::remove(replacement.temporary);
    }
    return file;
}

bool commit_replacement(const Replacement& replacement)
{
    // rename swaps the name in one step but only within one file system, which is why the
    // temporary lies beside its target.
    if (std::rename(replacement.temporary, replacement.target) == 0)
        return true;
    discard_replacement(replacement);
    return false;
}

#endif

// Touches only the temporary file; the target keeps its old content. commit_replacement calls this
// itself when the move fails.
void discard_replacement(const Replacement& replacement)
{
    (void)std::remove(replacement.temporary);
}
