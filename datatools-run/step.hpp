// datatools-run: runs mkarray or resstamp as one build step and reports the
// outcome as build tools expect it (status 0 on success), with one English
// line on the error stream otherwise. A step changes nothing but its own
// outputs, and after a failure removes only what its run wrote.
#pragma once

// datatools-run's own exit statuses.
namespace step_status {
inline constexpr int success = 0;
inline constexpr int failure = 1;  // the step failed; what its run wrote is removed
inline constexpr int usage = 2;    // datatools-run itself was called wrongly
}  // namespace step_status

int run_build_step(int argc, char** argv);
