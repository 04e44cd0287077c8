// The declaration header of an array that mkarray wrote, sized by the step
// from the definition it read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datatools-run/step_request.hpp"
#include "object/data_access.hpp"
#include "platform/text_buffer.hpp"

// The declaration header of the array for C and C++: extern char NAME[size];
// or, for read-only data, extern const char NAME[size]; an empty array is
// declared with size 0 for GCC and Clang and without a size for the rest.
void compose_header(TextBuffer& text, const char* name, long long size, DataAccess access);

// Writes request.header for the array of size bytes that the definition at
// request.output holds (the step has read it), leaving an unchanged header
// as it is; kNoProblem, or the problem.
StepProblem write_header(const StepRequest& request, std::size_t size);

// The header of a catalogue's array of size bytes: its declaration, as for
// an array, after the interface that reads it, <datatools/catalogue.h>
// (and <datatools/catalogue.hpp> in C++17 and later).
void compose_catalogue_header(TextBuffer& text, const char* name, long long size, DataAccess access);

// Writes request.header for a catalogue of size bytes, leaving an unchanged
// header as it is; kNoProblem, or the problem.
StepProblem write_catalogue_header(const StepRequest& request, std::uint64_t size);
