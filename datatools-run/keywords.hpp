// The words a NAME cannot be: the keywords of C and C++, which every compile
// of the generated definition or header refuses as an array's name, and the
// base names of the C and POSIX headers, which a declaration header would hide.
#pragma once

// The words, each followed by one blank: also the list that the tests hold
// the build helpers' own lists to.
extern const char* const kReservedWords;

bool is_reserved_word(const char* name);

// The base names of the C (up to C23) and POSIX headers outside a subfolder,
// each followed by one blank: NAME.h in an include folder comes before the
// system's, so that #include <NAME.h> would find the array's header instead.
// Also the list that the tests hold the CMake helper's own to.
extern const char* const kSystemHeaderNames;

// Whether NAME.h would be taken for such a header: the letters' case aside, as
// the file systems of Windows and macOS find a file.
bool is_system_header_name(const char* name);
