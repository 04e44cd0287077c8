// Platform specifics: the program path and the mode of standard output.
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
#include <windows.h>
#else
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
constexpr std::size_t kPathCapacity = 32768;
#else
constexpr std::size_t kPathCapacity = PATH_MAX;
#endif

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

void prepare_standard_output()
{
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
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

void prepare_standard_output()
{
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

#endif
