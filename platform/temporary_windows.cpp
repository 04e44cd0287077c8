// Temporaries on Windows: a new file of a unique name beside the output,
// MoveFileEx into place, and a console control handler that removes them
// when Ctrl-C, Ctrl-Break or closing the console ends the process.
#include "platform/temporary.hpp"

#include "platform/paths.hpp"
#include "platform/temporary_slots.hpp"
#include "platform/text_buffer.hpp"

#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Runs on a thread of its own; returning FALSE lets the process end as it would have.
BOOL WINAPI remove_pending(DWORD)
{
    for (auto& pending : pending_temporaries) {
        if (pending[0] != '\0')
            (void)DeleteFileA(pending);
    }
    return FALSE;
}

void clear_pending(const char* name)
{
    const std::size_t slot = pending_slot(name);
    if (slot < kTemporaryCount)
        pending_temporaries[slot][0] = '\0';
}

}  // namespace

std::FILE* create_temporary(const char* path, char (&name)[kTemporaryNameCapacity])
{
    name[0] = '\0';
    const std::size_t slot = pending_slot("");
    if (slot == kTemporaryCount)
        return nullptr;
    static bool handler_set = false;
    if (!handler_set)
        handler_set = SetConsoleCtrlHandler(remove_pending, TRUE) != 0;
    static long long counter = 0;
    char candidate[kTemporaryNameCapacity];
    for (int attempt = 0; attempt < 100; ++attempt) {
        TextBuffer candidate_text = text_buffer(candidate, sizeof candidate);
        append_bytes(candidate_text, path, folder_part_size(path));
        append_text(candidate_text, ".datatools-");
        append_decimal(candidate_text, static_cast<long long>(GetCurrentProcessId()));
        append_byte(candidate_text, '-');
        append_decimal(candidate_text, ++counter);
        if (!terminate_text(candidate_text))
            return nullptr;
        const std::size_t at = candidate_text.size;
        // Pending before it exists, so that no Ctrl-C falls between.
        std::memcpy(pending_temporaries[slot], candidate, at + 1);
        const int descriptor = _open(candidate, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor < 0) {
            pending_temporaries[slot][0] = '\0';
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
