// The words a NAME cannot be: the keywords of C and C++, which every compile
// of the generated definition or header refuses as an array's name.
#pragma once

#include <cstddef>

// The list itself, for the tests that hold the build helpers' own lists to it.
extern const char* const kReservedWords[];
extern const std::size_t kReservedWordCount;

bool is_reserved_word(const char* name);
