// Static libraries as templates: try_compile may leave its one object in
// an ar archive, and the object route reads that archive's first object.
#pragma once

#include <cstddef>

// Whether bytes begin as an ar archive does.
bool is_static_library(const unsigned char* bytes, std::size_t size);

// The first object of a static library: the members that index the library
// or hold long names are passed over. nullptr, or why there is none.
const char* first_archive_member(const unsigned char* bytes, std::size_t size, const unsigned char*& member,
                                 std::size_t& member_size);
