// Temporaries on POSIX: mkstemp beside the output, rename(2) into place, and
// a handler for the interrupting signals that unlinks them and ends the
// process by the same signal.
#include "platform/temporary.hpp"

#include "platform/paths.hpp"
#include "platform/text_buffer.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names the handler removes; an empty name is a free slot. Only the
// handler reads them, and signals are held while they change.
char pending_names[kTemporaryCount][kTemporaryNameCapacity];

constexpr int kInterrupting[] = {SIGINT, SIGTERM, SIGHUP};

void remove_pending_and_end(int signal_number)
{
    for (auto& pending : pending_names) {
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
    pending_names[slot][0] = '\0';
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

std::size_t slot_of(const char* name)
{
    for (std::size_t slot = 0; slot < kTemporaryCount; ++slot) {
        if (std::strcmp(pending_names[slot], name) == 0)
            return slot;
    }
    return kTemporaryCount;
}

// The output's folder as its path names it: the temporary takes a name of
// its own there, never longer than the system allows whatever the output's.
void append_folder_of(TextBuffer& text, const char* path)
{
    const char* folder_end = path;
    for (const char* at = path; *at != '\0'; at += path_character_size(at)) {
        if (is_folder_separator(*at))
            folder_end = at + 1;
    }
    append_bytes(text, path, static_cast<std::size_t>(folder_end - path));
}

}  // namespace

std::FILE* create_temporary(const char* path, char (&name)[kTemporaryNameCapacity])
{
    name[0] = '\0';
    const std::size_t slot = slot_of("");
    char candidate[kTemporaryNameCapacity];
    TextBuffer candidate_text = text_buffer(candidate, sizeof candidate);
    append_folder_of(candidate_text, path);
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
        std::memcpy(pending_names[slot], candidate, sizeof candidate);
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
    const std::size_t slot = slot_of(name);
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
    const std::size_t slot = slot_of(name);
    if (slot < kTemporaryCount)
        clear_pending(slot);
    name[0] = '\0';
}
