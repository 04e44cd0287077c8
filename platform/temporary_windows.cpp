// Temporaries on Windows: a file of the output's temporary name, opened so
// that it can be deleted while it is open (FILE_SHARE_DELETE), MoveFileEx
// into place, a lock file beside the output that no second step can open
// while the first holds it and that goes when its handle closes, and a
// console control handler that removes what is pending when Ctrl-C,
// Ctrl-Break or closing the console ends the process.
#include "platform/temporary.hpp"

#include "platform/temporary_slots.hpp"

#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Runs on a thread of its own; returning FALSE lets the process end as it
// would have. A tool that writes a temporary may still hold it for a moment
// as the same event ends it, so a refused delete is tried again.
BOOL WINAPI remove_pending_on_interrupt(DWORD)
{
    for (auto& pending : pending_temporaries) {
        if (pending[0] == '\0')
            continue;
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (DeleteFileA(pending) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND)
                break;
            Sleep(10);
        }
    }
    return FALSE;
}

void install_handler()
{
    static bool installed = false;
    if (!installed)
        installed = SetConsoleCtrlHandler(remove_pending_on_interrupt, TRUE) != 0;
}

}  // namespace

bool open_temporary(Temporary& temporary, const char* destination, bool named_now)
{
    (void)named_now;  // every temporary here has its name from the start
    temporary = Temporary{destination, {}, nullptr, -1, false};
    if (!name_beside(destination, kTemporarySuffix, temporary.name))
        return false;
    install_handler();
    // Pending before it exists, so that no Ctrl-C falls between; an earlier
    // run's file of this name is replaced.
    add_pending(temporary.name);
    const HANDLE handle =
        CreateFileA(temporary.name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        remove_pending(temporary.name);
        return false;
    }
    temporary.made = true;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        (void)CloseHandle(handle);
        drop_temporary(temporary);
        return false;
    }
    temporary.file = _fdopen(descriptor, "wb");
    if (temporary.file == nullptr) {
        (void)_close(descriptor);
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

// Every temporary here has its name from the start; POSIX's may not.
// cppcheck-suppress constParameter
bool name_temporary(Temporary& temporary)
{
    return temporary.made;
}

bool keep_temporary(Temporary& temporary)
{
    if (!temporary.made || MoveFileExA(temporary.name, temporary.destination, MOVEFILE_REPLACE_EXISTING) == 0)
        return false;
    remove_pending(temporary.name);
    temporary.made = false;
    return true;
}

void drop_temporary(Temporary& temporary)
{
    if (temporary.file != nullptr) {
        (void)std::fclose(temporary.file);
        temporary.file = nullptr;
    }
    if (temporary.made) {
        (void)DeleteFileA(temporary.name);
        remove_pending(temporary.name);
    }
    temporary.made = false;
}

bool take_lock(StepLock& lock, const char* path)
{
    lock.handle = -1;
    if (!name_beside(path, kLockSuffix, lock.name))
        return false;
    // Shared with no one, and deleted when the handle closes, however the
    // process ends: a second step's open is refused until then.
    for (int denied = 0;;) {
        const HANDLE handle = CreateFileA(lock.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            lock.handle = reinterpret_cast<intptr_t>(handle);
            return true;
        }
        const DWORD error = GetLastError();
        // Denied while a holder's file is being deleted, for a moment; for
        // longer, the folder refuses this user.
        if (error != ERROR_SHARING_VIOLATION && (error != ERROR_ACCESS_DENIED || ++denied > 250))
            return false;
        Sleep(20);
    }
}

void release_lock(StepLock& lock)
{
    if (lock.handle == -1)
        return;
    (void)CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(lock.handle)));
    lock.handle = -1;
}
