// The folders on the way to a file, made as a build tool makes them: the
// same walk on every platform, with its separators and characters.
#include "platform/paths.hpp"

#include <cstring>

void make_parent_folders(const char* file_path)
{
    char folder[kPathCapacity];
    const std::size_t size = std::strlen(file_path);
    if (size >= sizeof folder)
        return;
    std::memcpy(folder, file_path, size + 1);
    // Each folder on the way, from the first below the root to the file's own.
    char previous = '/';
    for (std::size_t end = 0, step = 1; end < size; end += step) {
        step = path_character_size(folder + end);
        if (step == 1 && is_folder_separator(folder[end]) && !is_folder_separator(previous) && previous != ':') {
            folder[end] = '\0';
            (void)make_folder(folder);
            folder[end] = file_path[end];
        }
        // A two-byte character is a name's, whatever its second byte.
        previous = step == 1 ? folder[end] : 'x';
    }
}
