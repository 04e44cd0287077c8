// Temporaries on Windows: a new file of a unique name beside the output,
// MoveFileEx into place, and a console control handler that removes them
// when Ctrl-C, Ctrl-Break or closing the console ends the process.
#include "platform/temporary.hpp"

#include "platform/paths.hpp"
#include "platform/text_buffer.hpp"

#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// The names the handler removes; an empty name is a free slot.
char pending_names[kTemporaryCount][kTemporaryNameCapacity];

// Runs on a thread of its own; returning FALSE lets the process end as it would have.
BOOL WINAPI remove_pending(DWORD)
{
    for (auto& pending : pending_names) {
        if (pending[0] != '\0')
            (void)DeleteFileA(pending);
    }
    return FALSE;
}

std::size_t slot_of(const char* name)
{
    for (std::size_t slot = 0; slot < kTemporaryCount; ++slot) {
        if (std::strcmp(pending_names[slot], name) == 0)
            return slot;
    }
    return kTemporaryCount;
}

void clear_pending(const char* name)
{
    const std::size_t slot = slot_of(name);
    if (slot < kTemporaryCount)
        pending_names[slot][0] = '\0';
}

// The output's folder as its path names it: the temporary takes a name of
// its own there, never longer than the system allows whatever the output's.
void append_folder_of(TextBuffer& text, const char* path)
{
    const char* folder_end = path;
    for (const char* at = path; *at != '\0'; at += path_character_size(at)) {
        if (is_folder_separator(*at) || *at == ':')
            folder_end = at + 1;
    }
    append_bytes(text, path, static_cast<std::size_t>(folder_end - path));
}

}  // namespace

std::FILE* create_temporary(const char* path, char (&name)[kTemporaryNameCapacity])
{
    name[0] = '\0';
    const std::size_t slot = slot_of("");
    if (slot == kTemporaryCount)
        return nullptr;
    static bool handler_set = false;
    if (!handler_set)
        handler_set = SetConsoleCtrlHandler(remove_pending, TRUE) != 0;
    static long long counter = 0;
    char candidate[kTemporaryNameCapacity];
    for (int attempt = 0; attempt < 100; ++attempt) {
        TextBuffer candidate_text = text_buffer(candidate, sizeof candidate);
        append_folder_of(candidate_text, path);
        append_text(candidate_text, ".datatools-");
        append_decimal(candidate_text, static_cast<long long>(GetCurrentProcessId()));
        append_byte(candidate_text, '-');
        append_decimal(candidate_text, ++counter);
        if (!terminate_text(candidate_text))
            return nullptr;
        const std::size_t at = candidate_text.size;
        // Pending before it exists, so that no Ctrl-C falls between.
        std::memcpy(pending_names[slot], candidate, at + 1);
        const int descriptor = _open(candidate, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor < 0) {
            pending_names[slot][0] = '\0';
            continue;
        }
        std::memcpy(name, candidate, at + 1);
        std::FILE* file = _fdopen(descriptor, "wb");
        if (file == nullptr) {
            (void)_close(descriptor);
            drop_temporary(name);
        }
        return file;
    }
    return nullptr;
}

bool keep_temporary(char (&name)[kTemporaryNameCapacity], const char* path)
{
    if (MoveFileExA(name, path, MOVEFILE_REPLACE_EXISTING) == 0)
        return false;
    clear_pending(name);
    name[0] = '\0';
    return true;
}

void drop_temporary(char (&name)[kTemporaryNameCapacity])
{
    if (name[0] == '\0')
        return;
    (void)DeleteFileA(name);
    clear_pending(name);
    name[0] = '\0';
}
