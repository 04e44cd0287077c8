// The object step: the bytes of the definition mkarray wrote, which the
// step has read, written as a relocatable object for the build's own target.
#pragma once

#include "datatools-run/step_request.hpp"
#include "mkarray/c_array_reader.hpp"

// Writes request.object holding the bytes of definition, for the target of
// the template request.template_file; kNoProblem, or the problem.
StepProblem write_array_object(const StepRequest& request, const DefinitionBytes& definition);
