// datatools-run's command line: its options, the tool and the tool's own
// arguments, or what is wrong with them.
#pragma once

#include <cstdio>

#include "datatools-run/step_request.hpp"

// What the command line asked for. On a usage error, problem says what is
// wrong and detail (possibly "") which word.
struct ParsedCommand {
    enum class Kind { step, help, version, describe, usage_error };
    Kind kind;
    StepRequest request;
    const char* problem;
    const char* detail;
};

ParsedCommand parse_command(int argc, char** argv);

bool is_c_identifier(const char* name);

// datatools-run's own usage, in English, to stream: standard output for
// --help, the error stream after a usage error.
void print_step_usage(std::FILE* stream);
