// The words a NAME cannot be: the keywords of C and C++, which every compile
// of the generated definition or header refuses as an array's name.
#pragma once

// The words, each followed by one blank: also the list that the tests hold
// the build helpers' own lists to.
extern const char* const kReservedWords;

bool is_reserved_word(const char* name);
