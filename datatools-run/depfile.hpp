// The depfile of a step, as Make and Ninja read it: the output and the input
// it was made from.
#pragma once

#include "command_line.hpp"
#include "step.hpp"
#include "text_buffer.hpp"

// Appends name as Make and Ninja both read it back from a depfile: blanks and
// '#' after a backslash (with the backslashes before them doubled), '$' as
// "$$". False when name holds a byte that one of them cannot read back
// (a control byte, or one of "'&;*?<>|^` and the backquote).
bool append_depfile_name(TextBuffer& text, const char* name);

// The name for path in a depfile read in folder (absolute): relative to it
// when path is absolute and lies inside folder, or anywhere through ".."
// steps when through_parents; otherwise path as given.
void append_name_from(TextBuffer& text, const char* path, const char* folder, bool through_parents);

// Writes request.depfile; nullptr, or the problem.
StepProblem write_depfile(const StepRequest& request);
