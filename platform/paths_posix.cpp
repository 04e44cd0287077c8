// Paths on POSIX: '/' alone separates folders; names compared after
// resolving links; the current folder as the shell named it.
#include "platform/paths.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/text_buffer.hpp"

bool is_folder_separator(char c)
{
    return c == '/';
}

std::size_t path_character_size(const char*)
{
    return 1;
}

std::size_t folder_part_size(const char* path)
{
    const char* const last_separator = std::strrchr(path, '/');
    return last_separator == nullptr ? 0 : static_cast<std::size_t>(last_separator - path) + 1;
}

bool make_folder(const char* path)
{
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

namespace {

// Where a name leads: the real path of its longest existing part, then its
// other components as written ("." dropped, ".." taken back). A symbolic link
// at the end that points nowhere yet is followed, as writing through it would.
bool resolved_name(const char* path, TextBuffer& out, int links_left)
{
    const std::size_t size = std::strlen(path);
    if (size == 0 || size >= kPathCapacity)
        return false;
    struct stat status {};
    if (stat(path, &status) != 0 && lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
        char target[kPathCapacity];
        const ssize_t target_size = readlink(path, target, sizeof target - 1);
        if (links_left == 0 || target_size <= 0)
            return false;
        target[target_size] = '\0';
        if (target[0] == '/')
            return resolved_name(target, out, links_left - 1);
        std::size_t folder_end = size;
        while (folder_end > 0 && path[folder_end - 1] != '/')
            --folder_end;
        char joined[2 * kPathCapacity];
        TextBuffer link_relative = text_buffer(joined, sizeof joined);
        append_bytes(link_relative, path, folder_end);
        append_text(link_relative, target);
        return terminate_text(link_relative) && resolved_name(joined, out, links_left - 1);
    }

    char prefix[kPathCapacity];
    char real[kPathCapacity];
    std::size_t end = size;
    for (;;) {
        std::memcpy(prefix, path, end);
        prefix[end] = '\0';
        if (realpath(end == 0 ? "." : prefix, real) != nullptr)
            break;
        if (end == 0)
            return false;
        while (end > 0 && path[end - 1] != '/')
            --end;
        while (end > 1 && path[end - 1] == '/')
            --end;
    }
    append_text(out, real);
    for (const char* at = path + end; *at != '\0';) {
        while (*at == '/')
            ++at;
        const char* const start = at;
        while (*at != '\0' && *at != '/')
            ++at;
        const std::size_t component = static_cast<std::size_t>(at - start);
        if (component == 0 || (component == 1 && start[0] == '.'))
            continue;
        if (component == 2 && start[0] == '.' && start[1] == '.') {
            while (out.size > 1 && out.bytes[out.size - 1] != '/')
                --out.size;
            if (out.size > 1)
                --out.size;
            continue;
        }
        if (out.size > 1)
            append_byte(out, '/');
        append_bytes(out, start, component);
    }
    return !out.overflowed;
}

char first_resolved[kPathCapacity];
char second_resolved[kPathCapacity];

}  // namespace

bool names_collide(const char* first, const char* second)
{
    if (std::strcmp(first, second) == 0 || same_identity(identify_path(first), identify_path(second)))
        return true;
    TextBuffer first_name = text_buffer(first_resolved, sizeof first_resolved);
    TextBuffer second_name = text_buffer(second_resolved, sizeof second_resolved);
    constexpr int kLinksFollowed = 8;
    return resolved_name(first, first_name, kLinksFollowed) && resolved_name(second, second_name, kLinksFollowed) &&
           first_name.size == second_name.size && std::memcmp(first_resolved, second_resolved, first_name.size) == 0;
}

namespace {

// Whether PWD can name the current folder as "pwd -L" would: absolute, with
// no "." or ".." steps, and reaching the folder getcwd names.
bool logical_folder(const char* pwd, const char* physical)
{
    if (pwd == nullptr || pwd[0] != '/')
        return false;
    for (const char* at = pwd; *at != '\0'; ++at) {
        if (*at != '/' || at[1] != '.')
            continue;
        const char after = at[at[2] == '.' ? 3 : 2];
        if (after == '/' || after == '\0')
            return false;
    }
    struct stat logical {};
    struct stat real {};
    return stat(pwd, &logical) == 0 && stat(physical, &real) == 0 && logical.st_dev == real.st_dev &&
           logical.st_ino == real.st_ino;
}

}  // namespace

// The folder as the build tool names it: a shell that entered it through a
// symbolic link keeps that path in PWD, and so do the paths the build gives.
bool current_folder(char* out, std::size_t capacity)
{
    if (getcwd(out, capacity) == nullptr)
        return false;
    const char* const pwd = std::getenv("PWD");
    if (logical_folder(pwd, out) && std::strlen(pwd) < capacity)
        std::memcpy(out, pwd, std::strlen(pwd) + 1);
    return true;
}

bool is_absolute_path(const char* path)
{
    return path[0] == '/';
}
