// Temporaries on POSIX: mkstemp beside the output, rename(2) into place, and
// a handler for the interrupting signals that unlinks them and ends the
// process by the same signal.
#include "platform/temporary.hpp"

#include "platform/paths.hpp"
#include "platform/temporary_slots.hpp"
#include "platform/text_buffer.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the handler reads the pending names, and signals are held while they change.
constexpr int kInterrupting[] = {SIGINT, SIGTERM, SIGHUP};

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

// Frees a slot with the signals held, so that the handler never sees it half-changed.
void clear_pending(std::size_t slot)
{
    const sigset_t set = interrupting_set();
    sigset_t previous;
    (void)sigprocmask(SIG_BLOCK, &set, &previous);
    pending_temporaries[slot][0] = '\0';
    (void)sigprocmask(SIG_SETMASK, &previous, nullptr);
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

}  // namespace

std::FILE* create_temporary(const char* path, char (&name)[kTemporaryNameCapacity])
{
    name[0] = '\0';
    const std::size_t slot = pending_slot("");
    char candidate[kTemporaryNameCapacity];
    TextBuffer candidate_text = text_buffer(candidate, sizeof candidate);
    append_bytes(candidate_text, path, folder_part_size(path));
    append_text(candidate_text, ".datatools-XXXXXX");
    if (slot == kTemporaryCount || !terminate_text(candidate_text))
        return nullptr;
    install_handler();
    // Held from before the file exists until its name is pending, so no signal falls between.
    const sigset_t set = interrupting_set();
    sigset_t previous;
    (void)sigprocmask(SIG_BLOCK, &set, &previous);
    const int descriptor = mkstemp(candidate);
    if (descriptor >= 0)
        std::memcpy(pending_temporaries[slot], candidate, sizeof candidate);
    // mkstemp makes the file for its owner alone; the output takes the
    // permissions any new file of this process takes.
    const mode_t mask = umask(0);
    (void)umask(mask);
    if (descriptor >= 0)
        (void)fchmod(descriptor, 0666 & ~mask);
    (void)sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (descriptor < 0)
        return nullptr;
    std::memcpy(name, candidate, sizeof candidate);
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        (void)close(descriptor);
        drop_temporary(name);
    }
    return file;
}

bool keep_temporary(char (&name)[kTemporaryNameCapacity], const char* path)
{
    if (rename(name, path) != 0)
        return false;
    const std::size_t slot = pending_slot(name);
    if (slot < kTemporaryCount)
        clear_pending(slot);
    name[0] = '\0';
    return true;
}

void drop_temporary(char (&name)[kTemporaryNameCapacity])
{
    if (name[0] == '\0')
        return;
    (void)unlink(name);
    const std::size_t slot = pending_slot(name);
    if (slot < kTemporaryCount)
        clear_pending(slot);
    name[0] = '\0';
}
