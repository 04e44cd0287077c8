// datatools-run's command line: its options, the tool and the tool's own
// arguments, or what is wrong with them.
#pragma once

#include <cstdio>

enum class StepTool { mkarray, resstamp };

struct StepRequest {
    StepTool tool;
    const char* tool_name;
    const char* program;    // --program, or nullptr for the one beside datatools-run
    const char* header;     // --header (mkarray only), or nullptr
    const char* depfile;    // --depfile, or nullptr
    const char* object;     // --object (mkarray only), or nullptr
    const char* like;       // --like: the template object of the target, with --object
    bool read_only;         // --read-only: the object's data and the declaration are const
    unsigned long align;    // --align N, with --object; 0 when not given
    char** tool_arguments;  // IN OUT NAME, or IN OUT TYPE ID, as given
    int tool_argument_count;
    const char* input;
    const char* output;
};

// What the command line asked for. On a usage error, problem says what is
// wrong and detail (possibly "") which word.
struct ParsedCommand {
    enum class Kind { step, help, version, usage_error };
    Kind kind;
    StepRequest request;
    const char* problem;
    const char* detail;
};

ParsedCommand parse_command(int argc, char** argv);

bool is_c_identifier(const char* name);

void print_usage(std::FILE* stream);
