// The object step: the template read, the array's size checked against the
// target's limit, and the object written into the step's object output.
#pragma once

#include <cstdint>

#include "datatools-run/step_request.hpp"
#include "object/array_object.hpp"

// Reads the step's template and checks that an array of size bytes fits
// one array of its target. kNoProblem, or the reason.
StepProblem read_step_target(const StepRequest& request, std::uint64_t size);

// Writes the object of NAME's size bytes, from bytes or, when bytes is
// nullptr, pulled from source, into the step's object output (opened by the
// caller). Call after read_step_target. kNoProblem, or the reason.
StepProblem write_step_object(const StepRequest& request, const unsigned char* bytes, std::uint64_t size,
                              const ArraySource* source);
