// Paths on this platform: their longest form, the folder separators,
// whether two names reach one file, the current folder, and the folders
// made on the way to a file.
#pragma once

#include <cstddef>

// The longest path this platform takes, its terminator included (4096 on
// POSIX, 32768 on Windows): the build sets it for the operating system.
inline constexpr std::size_t kPathCapacity = DATATOOLS_PATH_CAPACITY;

bool is_folder_separator(char c);

// The bytes of path before its last name: up to and with its last folder
// separator (on Windows also a drive's colon, as in "C:name"); 0 for a bare
// name. A file beside path is made there.
std::size_t folder_part_size(const char* path);

// The bytes of the path's character at 'at': on Windows a lead byte of the
// ANSI code page and its second byte, which may be 0x5C, are one character,
// never a folder separator; 1 elsewhere.
std::size_t path_character_size(const char* at);

// Whether two names collide: they reach one existing file (symbolic and hard
// links included), or one place for a file still to be made.
bool names_collide(const char* first, const char* second);

// Creates one folder; true when it is there afterwards.
bool make_folder(const char* path);

// Creates the missing folders on the way to a file, as a build tool does for
// its outputs; a failure shows when the file itself is written.
void make_parent_folders(const char* file_path);

// The current folder as an absolute path, or false when it cannot be told.
bool current_folder(char* out, std::size_t capacity);

// Whether path is absolute on this platform.
bool is_absolute_path(const char* path);
