// The running program on POSIX: its path, its arguments, the signals it ignores.
#include "platform/program.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.hpp"

namespace {

// Holds the path that program_path returns, so a later call overwrites what an earlier one gave.
char resolved_path[kPathCapacity];

const char* entry_zero_or_empty(int argc, char** argv)
{
    return argc > 0 && argv[0] != nullptr ? argv[0] : "";
}

// The regular-file test matters because folders usually carry execute permission too; stat follows
// symbolic links, so a link to a program passes.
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
    // A word with a slash skips the search and is not checked for being executable.
    if (std::strchr(command_word, '/') != nullptr)
        return realpath(command_word, out) != nullptr;
    if (search_path == nullptr)
        return false;

    const std::size_t word_size = std::strlen(command_word);
    char candidate[kPathCapacity];
    const char* directory = search_path;
    for (;;) {
        // "/bin::/opt" yields "/bin", "" and "/opt"; an empty search_path still gets one round,
        // for the current folder.
        const char* separator = std::strchr(directory, ':');
        const std::size_t directory_size =
            separator != nullptr ? static_cast<std::size_t>(separator - directory) : std::strlen(directory);
        // The 3 covers '.', '/' and the terminator of an empty entry; a named directory needs one
        // byte less. An entry too long is skipped and the search goes on.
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
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t size = readlink("/proc/self/exe", resolved_path, sizeof resolved_path - 1);
    if (size > 0) {
        resolved_path[size] = '\0';
        return resolved_path;
    }
#endif
    // Relative names resolve against the current folder at the time of the call, so a change of
    // folder beforehand can alter the result.
    const char* command_word = entry_zero_or_empty(argc, argv);
    if (resolve_command_word(command_word, std::getenv("PATH"), resolved_path))
        return resolved_path;
    return command_word;
}

bool argument_is_exact(int, const char*)
{
    return true;
}

// Must run before the first output, as setvbuf is only valid on a stream not yet used. Ignored
// signals stay ignored in started programs, which is why run_captured resets them.
void prepare_for_writing()
{
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
}

const char* argument_not_exact(int, char**)
{
    return nullptr;
}

const char* program_suffix()
{
    return "";
}
