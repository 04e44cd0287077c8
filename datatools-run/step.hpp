// datatools-run: runs mkarray or resstamp as one build step and reports the
// outcome as build tools expect it (status 0 on success), with one English
// line on the error stream otherwise. A step changes nothing but its own
// outputs, and after a failure removes only what its run wrote.
#pragma once

#include "datatools-run/step_request.hpp"

int run_build_step(int argc, char** argv);
