// The step's input read once, in pieces, with bounded memory: its size is
// the open file's, taken before the first byte is read, and a file that
// becomes shorter or longer while it is read fails the step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datatools-run/step_request.hpp"
#include "mkarray/c_array_reader.hpp"
#include "object/array_object.hpp"

// A pipe or a device as input is held whole, up to what mkarray itself reads.
inline constexpr std::size_t kLargestHeldInput = kLargestDefinition;

// Opens the input at path. A regular file's size is its own; anything else
// (a pipe, a device) is read whole at once, up to largest bytes. kNoProblem,
// or why it cannot be read.
StepProblem open_input(const char* path, std::uint64_t largest);

// The input's size in bytes, once open.
std::uint64_t input_size();

// Reads the input's next bytes into block, at most capacity and never past
// its size; 0 at its end or after a problem.
std::size_t read_input(unsigned char* block, std::size_t capacity);

// The same as the object writer pulls it.
ArraySource input_source();

// Closes the input; a problem met while reading, or kNoProblem. A file that
// still holds bytes past its size grew while it was read.
StepProblem close_input();
