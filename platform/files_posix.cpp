// Files on POSIX: identity by device and inode, state by lstat, the
// descriptor calls that rewrite a file in place, reads that never wait.
#include "files.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identity_of(const struct stat& status)
{
    return FileIdentity{true, S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FileIdentity identify_open_file(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0)
        return FileIdentity{false, false, 0, 0};
    return identity_of(status);
}

FileIdentity identify_path(const char* path)
{
    struct stat status {};
    if (stat(path, &status) != 0)
        return FileIdentity{false, false, 0, 0};
    return identity_of(status);
}

std::FILE* open_without_emptying(const char* path)
{
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr)
        (void)close(descriptor);
    return file;
}

int descriptor_of(std::FILE* file)
{
    return fileno(file);
}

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

bool write_at_start(int descriptor, const unsigned char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(descriptor, bytes + done, size - done, static_cast<off_t>(done));
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void remove_regular_file(const char* path)
{
    struct stat status {};
    if (lstat(path, &status) == 0 && S_ISREG(status.st_mode))
        (void)unlink(path);
}

FileState file_state(const char* path)
{
    struct stat status {};
    if (lstat(path, &status) != 0)
        return FileState{};
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return FileState{true,
                     S_ISREG(status.st_mode),
                     static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size),
                     nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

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
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? FileKind::device : FileKind::pipe;
}

WholeRead read_regular_file(const char* path, unsigned char* block, std::size_t capacity, std::size_t& size)
{
    size = 0;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return WholeRead::cannot_read;
    struct stat status {};
    WholeRead result = WholeRead::done;
    if (fstat(descriptor, &status) != 0)
        result = WholeRead::cannot_read;
    else if (!S_ISREG(status.st_mode))
        result = WholeRead::not_regular;
    while (result == WholeRead::done) {
        // One byte past the capacity tells a file that is too large.
        unsigned char spare = 0;
        unsigned char* const into = size < capacity ? block + size : &spare;
        const ssize_t got = read(descriptor, into, size < capacity ? capacity - size : 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            result = WholeRead::cannot_read;
        else if (got == 0)
            break;
        else if (size >= capacity)
            result = WholeRead::too_large;
        else
            size += static_cast<std::size_t>(got);
    }
    (void)close(descriptor);  // read only
    return result;
}
