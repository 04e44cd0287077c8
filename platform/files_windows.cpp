// Files on Windows: identity by volume serial number and file index, a
// name's snapshot from the handle's information, the C runtime's descriptor calls.
#include "platform/files.hpp"
#include "platform/whole_read.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Takes an invalid handle too and answers with the all-false identity, so callers need not check
// first. The handle stays the caller's to close.
FileIdentity identify_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0)
        return FileIdentity{false, false, 0, 0};
    const bool regular =
        GetFileType(handle) == FILE_TYPE_DISK && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // The index comes in two 32-bit halves. The high one is widened before the shift, which would
    // otherwise push it out of its type: high 1 and low 2 give 4294967298.
    return FileIdentity{true, regular, information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace

// _get_osfhandle only lends the system handle that the stream owns, so it must not be closed here.
FileIdentity identify_open_file(std::FILE* file)
{
    return identify_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

// The handle is opened without FILE_FLAG_OPEN_REPARSE_POINT, so a link is followed and shares its
// target's identity. FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well.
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
    // No _O_TRUNC, so existing bytes stay. _O_BINARY keeps the runtime from turning each "\n"
    // written into "\r\n".
    const int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes both; on failure it is closed
    // here.
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr)
        (void)_close(descriptor);
    return file;
}

int descriptor_of(std::FILE* file)
{
    return _fileno(file);
}

// The copy refers to the same open file and shares its position, but must be closed on its own.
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
    // _chsize_s returns 0 on success and an error code otherwise. A length past the end extends
    // the file with zeros.
    return _chsize_s(descriptor, static_cast<__int64>(length)) == 0;
}

bool write_at_start(int descriptor, const unsigned char* bytes, std::size_t size)
{
    // _write goes to the current position, so the descriptor is first moved to the start; unlike
    // pwrite, this leaves the position after the written bytes.
    if (_lseeki64(descriptor, 0, SEEK_SET) != 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        // _write takes an unsigned count but returns an int, so a piece is held to 1 GiB, which
        // fits both. A 2.5 GiB buffer takes at least three writes.
        const std::size_t piece = size - done < 0x40000000 ? size - done : 0x40000000;
        const int written = _write(descriptor, bytes + done, static_cast<unsigned>(piece));
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void remove_regular_file(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    // The attributes are those of the name itself, so a symbolic link shows as a reparse point and
    // is left alone, as are folders and missing names.
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return;
    (void)DeleteFileA(path);
}

namespace {

// With flags 0 a link is followed; FILE_FLAG_OPEN_REPARSE_POINT opens the link itself. The caller
// closes the handle.
HANDLE open_for_information(const char* path, DWORD flags)
{
    // No access asked for: only the file's information is read.
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// Counts steps of 100 nanoseconds, not the single nanoseconds of the POSIX snapshot, so such
// values compare only with others from this platform.
std::int64_t file_time(LARGE_INTEGER time)
{
    return time.QuadPart;
}

}  // namespace

NameSnapshot snapshot_name(const char* path)
{
    const HANDLE handle = open_for_information(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE)
        return NameSnapshot{};
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    // The second query is needed for ChangeTime, which BY_HANDLE_FILE_INFORMATION lacks. All
    // queries must come before the handle is closed.
    const bool known = GetFileInformationByHandle(handle, &information) != 0 &&
                       GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) != 0;
    const bool regular =
        GetFileType(handle) == FILE_TYPE_DISK &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    (void)CloseHandle(handle);
    // The name exists but could not be described: present, not regular, with every number 0.
    if (!known)
        return NameSnapshot{true, false, 0, 0, 0, 0, 0};
    return NameSnapshot{true,
                        regular,
                        information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                        file_time(times.LastWriteTime),
                        file_time(times.ChangeTime)};
}

// Links are followed. The size means something only when the result is true, because it is also
// written for a folder.
bool regular_file_size(const char* path, std::uint64_t& size)
{
    const HANDLE handle = open_for_information(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(handle, &information) != 0 &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    (void)CloseHandle(handle);
    size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return regular;
}

bool holds_output(const char* path)
{
    const HANDLE handle = open_for_information(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(handle);
    const bool folder = GetFileInformationByHandle(handle, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (void)CloseHandle(handle);
    // Character devices such as NUL take output, as do disk files; pipes and folders do not.
    return type == FILE_TYPE_CHAR || (type == FILE_TYPE_DISK && !folder);
}

FileKind file_kind(const char* path)
{
    const HANDLE handle = open_for_information(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return FileKind::missing;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(handle);
    const bool folder = GetFileInformationByHandle(handle, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (void)CloseHandle(handle);
    // Tested before the type, because a folder's handle is of FILE_TYPE_DISK too and would pass
    // for a regular file.
    if (folder)
        return FileKind::folder;
    if (type == FILE_TYPE_DISK)
        return FileKind::regular;
    return type == FILE_TYPE_CHAR ? FileKind::device : FileKind::pipe;
}

WholeRead open_for_whole_read(const char* path, std::intptr_t& handle)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so it ends as cannot_read
    // here, where POSIX answers not_regular.
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return WholeRead::cannot_read;
    handle = reinterpret_cast<std::intptr_t>(file);
    // In both cases the handle is open and the caller must pass it to close_whole_read.
    return GetFileType(file) == FILE_TYPE_DISK ? WholeRead::done : WholeRead::not_regular;
}

std::int64_t read_piece(std::intptr_t handle, unsigned char* into, std::size_t size)
{
    // ReadFile takes a 32-bit count, so one call asks for 1 GiB at most: a 5 GiB request returns
    // no more than 1 GiB, and the caller goes on until it gets 0.
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(handle), into, wanted, &got, nullptr) == 0)
        return -1;
    return got;
}

void close_whole_read(std::intptr_t handle)
{
    (void)CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Reads the size through the descriptor, so bytes still in the stream's buffer are not counted.
bool open_file_size(std::FILE* file, std::uint64_t& size)
{
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool output_place(const char* path, char* place, std::size_t capacity)
{
    const std::size_t size = std::strlen(path);
    const DWORD attributes = GetFileAttributesA(path);
    // A name that is missing or no link is its own place and is copied as written.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        if (size >= capacity)
            return false;
        std::memcpy(place, path, size + 1);
        return true;
    }
    // The file the link reaches, by the name the system gives it.
    const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // OPEN_EXISTING makes a link whose target does not exist fail here.
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD length = GetFinalPathNameByHandleA(handle, place, static_cast<DWORD>(capacity), FILE_NAME_NORMALIZED);
    (void)CloseHandle(handle);
    // On success the length leaves out the terminator; if place is too small, the call returns the
    // size it needs, which is not below capacity. 0 is an error.
    return length > 0 && length < capacity;
}

WholeRead read_file_bytes(const char* path, std::size_t largest, FileBytes& file)
{
    file = FileBytes{reinterpret_cast<const unsigned char*>(""), 0, nullptr};
    std::uint64_t size = 0;
    // A refused name may have left a size behind, so it is set back to 0. The read below then
    // decides what to report.
    if (!regular_file_size(path, size))
        size = 0;
    if (size > largest)
        return WholeRead::too_large;
    // Room for a file that grows a little while it is read, which then tells.
    const std::size_t capacity = static_cast<std::size_t>(size) + 4096;
    auto* const block = static_cast<unsigned char*>(std::malloc(capacity));
    if (block == nullptr)
        return WholeRead::cannot_read;
    std::size_t read = 0;
    const WholeRead result = read_regular_file(path, block, capacity, read);
    // The block is freed here on failure, and file keeps the empty view set at the start, so
    // releasing it does nothing.
    if (result != WholeRead::done) {
        std::free(block);
        return result;
    }
    // The size is what was really read, not the one asked for beforehand. The block now belongs to
    // file until release_file_bytes.
    file = FileBytes{block, read, block};
    return result;
}

// free accepts the null block of an empty view, and the reset keeps a second call from freeing the
// block again.
void release_file_bytes(FileBytes& file)
{
    std::free(file.block);
    file = FileBytes{nullptr, 0, nullptr};
}
