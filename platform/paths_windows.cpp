// Paths on Windows: '/' and '\\' separate folders, a drive letter or two
// separators begin an absolute path, and names compare without case.
#include "platform/paths.hpp"

#include <cstring>
#include <windows.h>

#include "platform/files.hpp"

bool is_folder_separator(char c)
{
    return c == '/' || c == '\\';
}

// A lead byte of the ANSI code page and its second byte, which may be 0x5C,
// are one character, never a folder separator.
std::size_t path_character_size(const char* at)
{
    return IsDBCSLeadByteEx(GetACP(), static_cast<unsigned char>(at[0])) != 0 && at[1] != '\0' ? 2 : 1;
}

std::size_t folder_part_size(const char* path)
{
    std::size_t size = 0;
    for (const char* at = path; *at != '\0'; at += path_character_size(at)) {
        if (is_folder_separator(*at) || *at == ':')
            size = static_cast<std::size_t>(at - path) + 1;
    }
    return size;
}

bool make_folder(const char* path)
{
    return CreateDirectoryA(path, nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

char first_full[kPathCapacity];
char second_full[kPathCapacity];
wchar_t first_wide[kPathCapacity];
wchar_t second_wide[kPathCapacity];

bool full_wide_name(const char* name, char* full, wchar_t* wide)
{
    const DWORD size = GetFullPathNameA(name, kPathCapacity, full, nullptr);
    return size > 0 && size < kPathCapacity &&
           MultiByteToWideChar(CP_ACP, 0, full, -1, wide, static_cast<int>(kPathCapacity)) > 0;
}

}  // namespace

bool names_collide(const char* first, const char* second)
{
    if (std::strcmp(first, second) == 0 || same_identity(identify_path(first), identify_path(second)))
        return true;
    // A file still to be made: the same full name in any case, as the file
    // system compares names: character by character (a second byte such as
    // 'A' is no letter) and in every script ("É" is "é").
    return full_wide_name(first, first_full, first_wide) && full_wide_name(second, second_full, second_wide) &&
           CompareStringOrdinal(first_wide, -1, second_wide, -1, TRUE) == CSTR_EQUAL;
}

bool current_folder(char* out, std::size_t capacity)
{
    const DWORD size = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
    return size > 0 && size < capacity;
}

bool is_absolute_path(const char* path)
{
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                       is_folder_separator(path[2]);
    return drive || (is_folder_separator(path[0]) && is_folder_separator(path[1]));
}
