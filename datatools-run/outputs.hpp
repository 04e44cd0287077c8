// A step's outputs, all or nothing: each is made as a temporary beside its
// place and renamed in only once every one of them is made, so that an
// output that was there before stays as it was unless the step succeeds.
// A lock beside the step's first output keeps a second step on the same
// outputs waiting until the first has ended.
#pragma once

#include <cstddef>
#include <cstdio>

#include "datatools-run/step_request.hpp"

// The outputs a step may have, one of each.
enum class StepOutput { text, object, header, depfile };
inline constexpr std::size_t kStepOutputCount = 4;

// Takes the lock beside the output at path, waiting for a step that holds
// it. kNoProblem, or the output's problem when no lock can be had there.
StepProblem lock_outputs(StepOutput output, const char* path);

// Starts the output at path: a temporary beside the file path reaches (a
// symbolic link's target is replaced whole, the link kept), or path itself
// when it is a device, which is written as it stands. named_now: another
// program writes it, by the name output_name gives. false when it cannot be
// made; the problem then names it.
bool open_output(StepOutput output, const char* path, bool named_now);

// The stream of an open output, for binary writing.
std::FILE* output_stream(StepOutput output);

// The name another program writes the output by.
const char* output_name(StepOutput output);

// Whether another program wrote the output: its temporary holds bytes, or
// the device it names is there.
bool output_written(StepOutput output);

// Closes an output's stream; false when a write or the close failed.
bool close_output(StepOutput output);

// Makes the output at path hold size bytes, these, unless it already holds
// exactly them: a header left as it was rebuilds nothing and costs the
// folder nothing. false when it cannot be made.
bool write_output_text(StepOutput output, const char* path, const char* bytes, std::size_t size);

// Renames every output started into its place, once each is closed and
// named; kNoProblem, or the problem of the first that could not be.
StepProblem keep_outputs();

// Removes every temporary started, leaving each output as it was.
void drop_outputs();

// Releases the lock.
void unlock_outputs();
