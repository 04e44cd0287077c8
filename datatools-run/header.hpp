// The declaration header of an array that mkarray wrote.
#pragma once

#include <cstddef>

#include "data_access.hpp"
#include "step_request.hpp"
#include "text_buffer.hpp"

// The count N of a definition that begins "char NAME[N]={", or -1 when the
// bytes begin otherwise.
long array_size_in_definition(const char* bytes, std::size_t size, const char* name);

// The declaration header of the array for C and C++: extern char NAME[size];
// or, for read-only data, extern const char NAME[size]; an empty array is
// declared with size 0 for GCC and Clang and without a size for the rest.
void compose_header(TextBuffer& text, const char* name, long size, DataAccess access);

// Writes request.header from the definition at request.output, leaving an
// unchanged header as it is; nullptr, or the problem.
StepProblem write_header(const StepRequest& request);
