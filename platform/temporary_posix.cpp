// Temporaries on POSIX: a file without a name (O_TMPFILE) where the system
// has one, linked in beside its output only when every output is made, or
// else a file of the output's temporary name; rename(2) into place; flock(2)
// on a lock file beside the output; and a handler for every signal whose
// default ends the process, which unlinks what is pending and ends the
// process by the same signal.
#include "platform/temporary.hpp"

#include "platform/temporary_slots.hpp"
#include "platform/text_buffer.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every signal whose default action ends the process, but those that no
// handler can catch (SIGKILL) or that a fault raises.
constexpr int kInterrupting[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Only the handler reads the pending names, and signals are held while they change.
void remove_pending_and_end(int signal_number)
{
    for (auto& pending : pending_temporaries) {
        if (pending[0] != '\0')
            (void)unlink(pending);
    }
    (void)std::signal(signal_number, SIG_DFL);
    (void)raise(signal_number);
}

sigset_t interrupting_set()
{
    sigset_t set;
    (void)sigemptyset(&set);
    for (const int signal_number : kInterrupting)
        (void)sigaddset(&set, signal_number);
    return set;
}

void install_handler()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal_number : kInterrupting) {
        struct sigaction action {};
        struct sigaction previous {};
        // A signal ignored when the step started (nohup) stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = remove_pending_and_end;
        action.sa_mask = interrupting_set();
        (void)sigaction(signal_number, &action, nullptr);
    }
}

// The signals held while a name becomes pending or stops being so, and while
// the file it names appears or goes, so that the handler never misses one.
struct HeldSignals {
    sigset_t previous;
};

HeldSignals hold_signals()
{
    install_handler();
    HeldSignals held{};
    const sigset_t set = interrupting_set();
    (void)sigprocmask(SIG_BLOCK, &set, &held.previous);
    return held;
}

void release_signals(const HeldSignals& held)
{
    (void)sigprocmask(SIG_SETMASK, &held.previous, nullptr);
}

// A file of no name in the folder of destination; -1 where the system or
// the file system has none.
int open_unnamed(const char* destination)
{
#ifdef O_TMPFILE
    char folder[kTemporaryNameCapacity];
    TextBuffer text = text_buffer(folder, sizeof folder);
    const char* const last_slash = std::strrchr(destination, '/');
    if (last_slash == nullptr)
        append_byte(text, '.');
    else if (last_slash == destination)
        append_byte(text, '/');
    else
        append_bytes(text, destination, static_cast<std::size_t>(last_slash - destination));
    if (!terminate_text(text))
        return -1;
    return open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)destination;
    return -1;
#endif
}

// Where an output waits, for a moment, while its replacement is renamed in.
bool aside_name(const char* destination, char (&name)[kTemporaryNameCapacity])
{
    return name_beside(destination, kAsideSuffix, name);
}

}  // namespace

bool open_temporary(Temporary& temporary, const char* destination, bool named_now)
{
    temporary = Temporary{destination, {}, nullptr, -1, false};
    char aside[kTemporaryNameCapacity];
    if (!name_beside(destination, kTemporarySuffix, temporary.name) || !aside_name(destination, aside))
        return false;
    // What an earlier run of this step left, stopped where no handler runs:
    // its temporary goes, and an output it had set aside comes back.
    (void)unlink(temporary.name);
    struct stat status {};
    if (lstat(aside, &status) == 0 && (lstat(destination, &status) == 0 || rename(aside, destination) != 0))
        (void)unlink(aside);
    int descriptor = named_now ? -1 : open_unnamed(destination);
    if (descriptor >= 0) {
        const int held = dup(descriptor);
        if (held < 0) {
            (void)close(descriptor);
            return false;
        }
        (void)fcntl(held, F_SETFD, FD_CLOEXEC);
        temporary.unnamed = held;
    } else {
        // Pending from before the file exists, so that no signal falls between.
        const HeldSignals held = hold_signals();
        add_pending(temporary.name);
        descriptor = open(temporary.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0)
            remove_pending(temporary.name);
        release_signals(held);
        if (descriptor < 0)
            return false;
    }
    temporary.made = true;
    temporary.file = fdopen(descriptor, "wb");
    if (temporary.file == nullptr) {
        (void)close(descriptor);
        drop_temporary(temporary);
        return false;
    }
    return true;
}

bool close_temporary(Temporary& temporary)
{
    if (temporary.file == nullptr)
        return true;
    const bool closed = std::fclose(temporary.file) == 0;
    temporary.file = nullptr;
    return closed;
}

bool name_temporary(Temporary& temporary)
{
    if (temporary.unnamed < 0)
        return temporary.made;
    char held_name[32];
    TextBuffer text = text_buffer(held_name, sizeof held_name);
    append_text(text, "/proc/self/fd/");
    append_decimal(text, temporary.unnamed);
    if (!terminate_text(text))
        return false;
    const HeldSignals held = hold_signals();
    add_pending(temporary.name);
    // Through /proc, as any user may; AT_EMPTY_PATH would need a privilege.
    const bool linked = linkat(AT_FDCWD, held_name, AT_FDCWD, temporary.name, AT_SYMLINK_FOLLOW) == 0;
    if (!linked)
        remove_pending(temporary.name);
    release_signals(held);
    if (!linked)
        return false;
    (void)close(temporary.unnamed);
    temporary.unnamed = -1;
    return true;
}

// An existing output is first renamed aside and removed after: ext4 writes
// out the whole new file when a rename replaces one (its auto_da_alloc),
// which cost more than making it, for a 64 KiB object as for 64 MiB. The
// signals are held meanwhile, so that no handler runs between the renames;
// the lock keeps other steps out of the moment the output is not there.

bool keep_temporary(Temporary& temporary)
{
    char aside[kTemporaryNameCapacity];
    if (temporary.unnamed >= 0 || !temporary.made || !aside_name(temporary.destination, aside))
        return false;
    const HeldSignals held = hold_signals();
    struct stat status {};
    const bool set_aside = lstat(temporary.destination, &status) == 0 && S_ISREG(status.st_mode) &&
                           rename(temporary.destination, aside) == 0;
    const bool kept = rename(temporary.name, temporary.destination) == 0;
    if (set_aside && !kept)
        (void)rename(aside, temporary.destination);
    else if (set_aside)
        (void)unlink(aside);
    if (kept)
        remove_pending(temporary.name);
    release_signals(held);
    if (kept)
        temporary.made = false;
    return kept;
}

void drop_temporary(Temporary& temporary)
{
    if (temporary.file != nullptr) {
        (void)std::fclose(temporary.file);
        temporary.file = nullptr;
    }
    if (temporary.unnamed >= 0) {
        (void)close(temporary.unnamed);
        temporary.unnamed = -1;
    } else if (temporary.made) {
        const HeldSignals held = hold_signals();
        (void)unlink(temporary.name);
        remove_pending(temporary.name);
        release_signals(held);
    }
    temporary.made = false;
}

bool take_lock(StepLock& lock, const char* path)
{
    lock.handle = -1;
    if (!name_beside(path, kLockSuffix, lock.name))
        return false;
    for (;;) {
        const HeldSignals held = hold_signals();
        const int descriptor = open(lock.name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        release_signals(held);
        if (descriptor < 0)
            return false;
        int locked = 0;
        while ((locked = flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // The holder before removed the file as it let go: this one then
        // locks a file of no name, and tries again with a new one.
        struct stat opened {};
        struct stat named {};
        if (locked == 0 && fstat(descriptor, &opened) == 0 && stat(lock.name, &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            const HeldSignals pending = hold_signals();
            add_pending(lock.name);
            release_signals(pending);
            lock.handle = descriptor;
            return true;
        }
        (void)close(descriptor);
        if (locked != 0)
            return false;
    }
}

void release_lock(StepLock& lock)
{
    if (lock.handle < 0)
        return;
    const HeldSignals held = hold_signals();
    (void)unlink(lock.name);
    remove_pending(lock.name);
    release_signals(held);
    (void)close(static_cast<int>(lock.handle));
    lock.handle = -1;
}
