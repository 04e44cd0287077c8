// The depfile of a step, as Make and Ninja read it: the output and the
// inputs it was made from.
#pragma once

#include <cstddef>

#include "datatools-run/step_request.hpp"
#include "platform/text_buffer.hpp"

// Where a name stands in a depfile: Make reads targets and prerequisites
// differently ('%' makes a target a pattern).
enum class DepfilePlace { target, prerequisite };

// The first byte of name that keeps GNU Make or Ninja from reading it back
// exactly from a depfile at place, or '\0' when both read it back: a control
// byte; any of " & ' * ; < > ? ^ ` | (Ninja ends a name there and has no
// escape for them); '=' and '[' (an assignment and a pattern to Make); '%' in
// a target; a backslash before '#', '$', ':' or at the end; a ':' at the end;
// a leading '~'; or a name Make reads as an archive member, "lib(member)".
char depfile_uncarried_byte(const char* name, DepfilePlace place);

// Appends name as Make and Ninja both read it back from a depfile: a blank
// after a backslash (the backslashes before it doubled), '#' and ':' after
// one (not a drive letter's colon), '$' as "$$". False, with nothing
// appended, when depfile_uncarried_byte finds a byte.
bool append_depfile_name(TextBuffer& text, const char* name, DepfilePlace place);

// The name for path in a depfile read in folder (absolute): relative to it
// when path is absolute and lies inside folder, or anywhere through ".."
// steps when through_parents; otherwise path as given.
void append_name_from(TextBuffer& text, const char* path, const char* folder, bool through_parents);

// Writes request.depfile: the output and its input; kNoProblem, or the problem.
StepProblem write_depfile(const StepRequest& request);

// Writes request.depfile: the output and each of count inputs; kNoProblem, or the problem.
StepProblem write_depfile_of(const StepRequest& request, const char* const* inputs, std::size_t count);
