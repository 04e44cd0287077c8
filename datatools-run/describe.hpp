// datatools-run --describe-template: whether the step can write an object
// for the compiler that made a template, answered by the step's own reader.
#pragma once

// Prints "FORMAT MACHINE" for a template the object step can follow and
// returns step_status::success; otherwise prints the reader's reason on the
// error stream and returns step_status::failure.
int describe_template(const char* template_path);
