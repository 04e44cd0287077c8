// Starting a program on POSIX: posix_spawn with its standard output through
// a pipe, no shell, a signal told apart from an exit status.
#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
            append_what_fits(output, piece, static_cast<std::size_t>(received));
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

void prepare_to_start_programs()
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
