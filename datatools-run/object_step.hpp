// The object route: the definition mkarray wrote, read back into its bytes
// and written as a relocatable object for the build's own target.
#pragma once

#include "step_request.hpp"

// Writes request.object from the definition at request.output, for the
// target of the template request.like; kNoProblem, or the problem.
StepProblem write_array_object(const StepRequest& request);
