// Files on POSIX: identity by device and inode, a name's snapshot by lstat, the
// descriptor calls that rewrite a file in place, reads that never wait.
#include "platform/files.hpp"
#include "platform/whole_read.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device and inode together name one file, so two hard links to it give equal identities. The
// first field tells that the query worked.
FileIdentity identity_of(const struct stat& status)
{
    return FileIdentity{true, S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

// Asks the open descriptor, not a name, so the answer holds even after the file is renamed or
// removed.
FileIdentity identify_open_file(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0)
        return FileIdentity{false, false, 0, 0};
    return identity_of(status);
}

// stat follows symbolic links, so a link and its target share an identity. A missing name or a
// link that leads nowhere gives the all-false result.
FileIdentity identify_path(const char* path)
{
    struct stat status {};
    if (stat(path, &status) != 0)
        return FileIdentity{false, false, 0, 0};
    return identity_of(status);
}

std::FILE* open_without_emptying(const char* path)
{
    // No O_TRUNC: an existing file keeps its bytes until they are overwritten or cut.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    // fdopen, unlike fopen, does not truncate for "wb". From here the stream owns the descriptor,
    // and fclose closes both; if fdopen fails nothing owns it, so it is closed here.
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr)
        (void)close(descriptor);
    return file;
}

// The stream still owns the descriptor, and bytes in its buffer have not reached it yet.
int descriptor_of(std::FILE* file)
{
    return fileno(file);
}

// The copy outlives an fclose of the original stream. A plain dup would lose the close-on-exec
// flag; -1 tells of failure.
int duplicate_descriptor(int descriptor)
{
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

void close_descriptor(int descriptor)
{
    (void)close(descriptor);
}

bool cut_file(int descriptor, std::uint64_t length)
{
    return ftruncate(descriptor, static_cast<off_t>(length)) == 0;
}

// Overwrites from offset 0 and leaves any bytes past size in place; cut_file sets the length.
// pwrite does not move the file offset that duplicated descriptors share.
bool write_at_start(int descriptor, const unsigned char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(descriptor, bytes + done, size - done, static_cast<off_t>(done));
        if (written <= 0)
            return false;
        // A write may be short: if 3000 of 8192 bytes go out, the next pass writes 5192 at offset
        // 3000.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void remove_regular_file(const char* path)
{
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link is left alone, as are devices such as
    // /dev/null.
    if (lstat(path, &status) == 0 && S_ISREG(status.st_mode))
        (void)unlink(path);
}

// size is written only when the result is true.
bool regular_file_size(const char* path, std::uint64_t& size)
{
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// Describes the name itself: a symbolic link is reported as a link that is not regular, not as its
// target.
NameSnapshot snapshot_name(const char* path)
{
    struct stat status {};
    if (lstat(path, &status) != 0)
        return NameSnapshot{};
    const auto nanoseconds = [](const timespec& time) {
        // Widened before multiplying, so the product is formed in 64 bits: 2 s and 5 ns give
        // 2000000005.
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return NameSnapshot{true,
                        S_ISREG(status.st_mode),
                        static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size),
                        nanoseconds(status.st_mtim),
                        nanoseconds(status.st_ctim)};
}

// Links are followed. Folders, pipes, sockets and missing names give false.
bool holds_output(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode));
}

FileKind file_kind(const char* path)
{
    struct stat status {};
    if (stat(path, &status) != 0)
        return FileKind::missing;
    if (S_ISREG(status.st_mode))
        return FileKind::regular;
    if (S_ISDIR(status.st_mode))
        return FileKind::folder;
    // Whatever is left, sockets included, counts as a pipe.
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? FileKind::device : FileKind::pipe;
}

// After done or not_regular the caller must close the handle; after cannot_read nothing is left
// open.
WholeRead open_for_whole_read(const char* path, std::intptr_t& handle)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return WholeRead::cannot_read;
    handle = descriptor;
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        (void)close(descriptor);  // read only
        return WholeRead::cannot_read;
    }
    return S_ISREG(status.st_mode) ? WholeRead::done : WholeRead::not_regular;
}

// Returns the bytes read, perhaps fewer than size, 0 at the end of the file and -1 on an error. A
// read broken off by a signal is tried again.
std::int64_t read_piece(std::intptr_t handle, unsigned char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(static_cast<int>(handle), into, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

void close_whole_read(std::intptr_t handle)
{
    (void)close(static_cast<int>(handle));  // read only
}

// Counts what has reached the file, not bytes still in the stream's buffer.
bool open_file_size(std::FILE* file, std::uint64_t& size)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// Rewrites place in turn with each link's target, and returns true once it holds a name that is no
// link, whether or not that name exists. Its content counts only on true.
bool output_place(const char* path, char* place, std::size_t capacity)
{
    const std::size_t size = std::strlen(path);
    if (size >= capacity)
        return false;
    std::memcpy(place, path, size + 1);
    // Link by link, so that a link to a file still to be made (as a build
    // that links its outputs elsewhere has) names where that file goes.
    constexpr int kLinksFollowed = 8;
    for (int link = 0; link < kLinksFollowed; ++link) {
        struct stat status {};
        if (lstat(place, &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        char target[PATH_MAX];
        const ssize_t target_size = readlink(place, target, sizeof target - 1);
        if (target_size <= 0)
            return false;
        // readlink adds no terminator; the byte kept back above makes room for it.
        target[target_size] = '\0';
        // A relative target is taken from the link's own folder.
        const char* const slash = std::strrchr(place, '/');
        const std::size_t folder_size = target[0] == '/' || slash == nullptr ? 0 : slash - place + 1;
        if (folder_size + static_cast<std::size_t>(target_size) >= capacity)
            return false;
        // Keeps the folder and replaces the last name, terminator included: "out/a" linking to
        // "b/c" has folder_size 4 and becomes "out/b/c".
        std::memmove(place + folder_size, target, static_cast<std::size_t>(target_size) + 1);
    }
    // Reached when the passes run out, as with links that form a circle.
    return false;
}

WholeRead read_file_bytes(const char* path, std::size_t largest, FileBytes& file)
{
    // An empty file, like a failure, leaves this view: a pointer that is not null, size 0 and no
    // block to release.
    file = FileBytes{reinterpret_cast<const unsigned char*>(""), 0, nullptr};
    std::intptr_t handle = 0;
    const WholeRead opened = open_for_whole_read(path, handle);
    if (opened != WholeRead::done) {
        if (opened == WholeRead::not_regular)
            close_whole_read(handle);
        return opened;
    }
    const int descriptor = static_cast<int>(handle);
    struct stat status {};
    WholeRead result = WholeRead::done;
    if (fstat(descriptor, &status) != 0)
        result = WholeRead::cannot_read;
    else if (static_cast<std::uint64_t>(status.st_size) > largest)
        result = WholeRead::too_large;
    else if (status.st_size > 0) {
        // Only for sizes above 0, since mmap refuses an empty length. The mapping stays valid
        // after the descriptor is closed below.
        void* const mapping =
            mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapping == MAP_FAILED) {
            result = WholeRead::cannot_read;
        } else {
            file = FileBytes{static_cast<const unsigned char*>(mapping), static_cast<std::size_t>(status.st_size),
                             mapping};
        }
    }
    close_whole_read(handle);
    return result;
}

// munmap needs the size that was mapped, so file must come back unchanged. The reset makes a
// second call do nothing.
void release_file_bytes(FileBytes& file)
{
    if (file.block != nullptr)
        (void)munmap(file.block, file.size);
    file = FileBytes{nullptr, 0, nullptr};
}
