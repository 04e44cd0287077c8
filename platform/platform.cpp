// Platform specifics: the program path, the process's start, file identity
// and the descriptor calls that rewrite a file in place.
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

char resolved_path[kPathCapacity];

const char* entry_zero_or_empty(int argc, char** argv)
{
    return argc > 0 && argv[0] != nullptr ? argv[0] : "";
}

}  // namespace

#if defined(_WIN32)

const char* program_path(int argc, char** argv)
{
    const DWORD size = GetModuleFileNameA(nullptr, resolved_path, kPathCapacity);
    if (size == 0 || size >= kPathCapacity)
        return entry_zero_or_empty(argc, argv);
    return resolved_path;
}

namespace {

// An argument's exact form in the ANSI code page: at most two bytes a
// character in a double-byte code page, three in UTF-8.
char exact_form[3 * 32768];

// Whether the ANSI code page carries every character of text exactly, none
// left out or turned into a look-alike; its form goes into out (capacity
// bytes, or none to ask only).
bool ansi_carries_exactly(const wchar_t* text, char* out, int capacity)
{
    const UINT code_page = GetACP();
    // UTF-8 carries every character and takes no best-fit flag; only a lone surrogate fails.
    if (code_page == CP_UTF8)
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out, capacity, nullptr, nullptr) != 0;
    BOOL used_default = FALSE;
    return WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text, -1, out, capacity, nullptr, &used_default) != 0 &&
           used_default == FALSE;
}

using SplitCommandLine = wchar_t**(WINAPI*)(const wchar_t* line, int* count);

// The wide command line split into its arguments by CommandLineToArgvW, or
// nullptr. Shell32 is loaded only here, when it is needed: linked to the
// program, it would be loaded at every start (about 0.1 s under Wine).
wchar_t** wide_arguments(int& count)
{
    const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shell == nullptr)
        return nullptr;
    const auto split =
        reinterpret_cast<SplitCommandLine>(reinterpret_cast<void (*)()>(GetProcAddress(shell, "CommandLineToArgvW")));
    return split != nullptr ? split(GetCommandLineW(), &count) : nullptr;
}

}  // namespace

bool argument_is_exact(int index, const char* argument)
{
    // The usual case: the whole line is exact, and so is every argument the
    // runtime split from it.
    if (ansi_carries_exactly(GetCommandLineW(), nullptr, 0))
        return true;
    int count = 0;
    wchar_t** const arguments = wide_arguments(count);
    // Also the very bytes the runtime gave: should its split differ from
    // this one, an entry is never vouched for by another.
    const bool exact = arguments != nullptr && index >= 0 && index < count &&
                       ansi_carries_exactly(arguments[index], exact_form, static_cast<int>(sizeof exact_form)) &&
                       std::strcmp(exact_form, argument) == 0;
    (void)LocalFree(arguments);
    return exact;
}

void prepare_process()
{
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

namespace {

FileIdentity identify_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0)
        return FileIdentity{false, false, 0, 0};
    const bool regular =
        GetFileType(handle) == FILE_TYPE_DISK && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return FileIdentity{true, regular, information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace

FileIdentity identify_open_file(std::FILE* file)
{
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

std::FILE* open_without_emptying(const char* path)
{
    const int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr)
        (void)_close(descriptor);
    return file;
}

int descriptor_of(std::FILE* file)
{
    return _fileno(file);
}

int duplicate_descriptor(int descriptor)
{
    return _dup(descriptor);
}

void close_descriptor(int descriptor)
{
    (void)_close(descriptor);
}

bool cut_file(int descriptor, std::uint64_t length)
{
    return _chsize_s(descriptor, static_cast<__int64>(length)) == 0;
}

bool write_at_start(int descriptor, const unsigned char* bytes, std::size_t size)
{
    if (_lseeki64(descriptor, 0, SEEK_SET) != 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const std::size_t piece = size - done < 0x40000000 ? size - done : 0x40000000;
        const int written = _write(descriptor, bytes + done, static_cast<unsigned>(piece));
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

#else

namespace {

bool is_executable_file(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

bool resolve_command_word(const char* command_word, const char* search_path, char* out)
{
    if (command_word == nullptr || command_word[0] == '\0')
        return false;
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
        if (directory_size + word_size + 3 <= sizeof candidate) {
            std::size_t used = 0;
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
        if (separator == nullptr)
            return false;
        directory = separator + 1;
    }
}

const char* program_path(int argc, char** argv)
{
#if defined(__linux__)
    const ssize_t size = readlink("/proc/self/exe", resolved_path, sizeof resolved_path - 1);
    if (size > 0) {
        resolved_path[size] = '\0';
        return resolved_path;
    }
#endif
    const char* command_word = entry_zero_or_empty(argc, argv);
    if (resolve_command_word(command_word, std::getenv("PATH"), resolved_path))
        return resolved_path;
    return command_word;
}

bool argument_is_exact(int, const char*)
{
    return true;
}

void prepare_process()
{
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

namespace {

FileIdentity identity_of(const struct stat& status)
{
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
    if (stat(path, &status) != 0)
        return FileIdentity{false, false, 0, 0};
    return identity_of(status);
}

std::FILE* open_without_emptying(const char* path)
{
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr)
        (void)close(descriptor);
    return file;
}

int descriptor_of(std::FILE* file)
{
    return fileno(file);
}

int duplicate_descriptor(int descriptor)
{
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

void close_descriptor(int descriptor)
{
    (void)close(descriptor);
}

bool cut_file(int descriptor, std::uint64_t length)
{
    return ftruncate(descriptor, static_cast<off_t>(length)) == 0;
}

bool write_at_start(int descriptor, const unsigned char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(descriptor, bytes + done, size - done, static_cast<off_t>(done));
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

#endif
