// write_c_array: the source text of one C array definition holding a file's bytes.
#pragma once

#include <cstdint>

#include "frame/output_stream.hpp"

// Writes "char NAME[n]={...};" with n decimal values, each three characters
// wide, 16 to a line, every line after the first opened by a tab. The stream is
// expected in text mode; the writer itself writes no carriage return. The name
// is written as it stands, without any check. For n = 0 the braces stay empty.
// The buffer is not const only to share the writer signature of the tool frame.
void write_c_array(OutputStream& output, unsigned char* buffer, std::int32_t n, const char* name);
