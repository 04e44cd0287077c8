// Files as the operating system knows them: which file a stream or a name
// reaches, what a name holds before and after a step, the descriptor calls that
// rewrite a file in place, and reads and removals that touch only regular files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Which file an open stream or a path names: device and inode on POSIX,
// volume serial number and file index on Windows. Only a regular file is
// ever rewritten in place or emptied; a device such as /dev/null never is.
struct FileIdentity {
    bool known;
    bool regular;
    std::uint64_t volume;
    std::uint64_t index;
};

FileIdentity identify_open_file(std::FILE* file);
// Follows symbolic links; unknown when nothing can be opened or examined there.
FileIdentity identify_path(const char* path);

// Whether two identities name one file, of any kind.
inline bool same_identity(const FileIdentity& first, const FileIdentity& second)
{
    return first.known && second.known && first.volume == second.volume && first.index == second.index;
}

// Whether the output is the input as one regular file, which is then
// rewritten in place rather than emptied.
inline bool rewritten_in_place(const FileIdentity& input, const FileIdentity& output)
{
    return same_identity(input, output) && input.regular && output.regular;
}

// Opens path for binary writing, created if missing but not emptied: the
// caller first tells which file it is (the input itself is rewritten in
// place), then empties it with cut_file. nullptr when it cannot be opened.
std::FILE* open_without_emptying(const char* path);

int descriptor_of(std::FILE* file);

// A second descriptor of the same open file, which outlives the stream's
// close; -1 when none can be had.
int duplicate_descriptor(int descriptor);
void close_descriptor(int descriptor);

// Cuts (or extends) the file open on descriptor to length bytes.
bool cut_file(int descriptor, std::uint64_t length);

// Writes size bytes at the very start of the file open on descriptor.
bool write_at_start(int descriptor, const unsigned char* bytes, std::size_t size);

// What one of a step's names holds before and after the run, the name
// itself (a link is not followed), with its size and times: unlike
// FileIdentity, it tells a changed file from the same one, so that a failed
// step removes only what its run created or changed.
struct NameSnapshot {
    bool exists;
    bool regular;
    std::uint64_t volume;
    std::uint64_t index;
    std::uint64_t size;
    std::int64_t modified;  // nanoseconds, or the system's own unit
    std::int64_t changed;
};

NameSnapshot snapshot_name(const char* path);

inline bool same_snapshot(const NameSnapshot& before, const NameSnapshot& after)
{
    return before.exists == after.exists &&
           (!before.exists ||
            (before.regular == after.regular && before.volume == after.volume && before.index == after.index &&
             before.size == after.size && before.modified == after.modified && before.changed == after.changed));
}

// Whether the name (links followed) is a regular file or a device: where a
// tool's output can be.
bool holds_output(const char* path);

// What a name reaches, links followed: nothing that can be told (no file
// yet, or a name the system refuses), a regular file, a device, a folder, or
// a named pipe or socket, which a step neither reads as a template nor
// writes: opening a pipe waits for its other end.
enum class FileKind { missing, regular, device, folder, pipe };

FileKind file_kind(const char* path);

// Reads the whole regular file at path into block, at most capacity bytes;
// a named pipe or a device put in its place is refused, never waited on.
enum class WholeRead { done, not_regular, cannot_read, too_large };

WholeRead read_regular_file(const char* path, unsigned char* block, std::size_t capacity, std::size_t& size);

// The size of the regular file path reaches (links followed); false for
// anything else, whose size is not known before it is read.
bool regular_file_size(const char* path, std::uint64_t& size);

// Removes path when it is a regular file (a link, a folder or a device stays).
void remove_regular_file(const char* path);

// The size of the file open as stream, when it is a regular file; false for
// anything else (a pipe, a device), whose size is not known before it is read.
bool open_file_size(std::FILE* file, std::uint64_t& size);

// Where a step writes the output named path: path itself, or, when path is
// a symbolic link, the file the link reaches, so that the link stays and its
// target is replaced whole. false when the link leads to no place that can be
// told (a dangling link, a loop) or the place does not fit capacity.
bool output_place(const char* path, char* place, std::size_t capacity);

// A regular file's bytes, mapped read-only where the system can, so that
// only the pages read are brought in (POSIX), or else read whole into a
// block on the heap sized to it (Windows).
struct FileBytes {
    const unsigned char* bytes;
    std::size_t size;
    void* block;  // the mapping or the heap block, or nullptr
};

// Fills file with the bytes of the regular file at path, at most largest;
// a named pipe or a device is refused, never waited on. A file that changes
// while it is mapped may end the process, so map only what a build made
// before this step.
WholeRead read_file_bytes(const char* path, std::size_t largest, FileBytes& file);

void release_file_bytes(FileBytes& file);
