// What a build step was asked to do, and what can go wrong after the tool's
// own success: the types the step's flow and each of its parts share, below
// all of them, so that no part depends on the flow.
#pragma once

enum class StepTool { mkarray, resstamp };

struct StepRequest {
    StepTool tool;
    const char* tool_name;
    const char* program;        // --program, or nullptr for the one beside datatools-run
    const char* header;         // --header (mkarray only), or nullptr
    const char* depfile;        // --depfile, or nullptr
    const char* object;         // --object (mkarray only), or nullptr
    const char* template_file;  // --template: the template object of the target, with --object
    bool read_only;             // --read-only: the object's data and the declaration are const
    unsigned long align;        // --align N, with --object; 0 when not given
    char** tool_arguments;      // IN OUT NAME, or IN OUT TYPE ID, as given
    int tool_argument_count;
    const char* input;
    const char* output;
};

// What went wrong after the tool's own success: the words, and the file
// they concern (nullptr when none), for the failure line.
struct StepProblem {
    const char* words;
    const char* file;
};

inline constexpr StepProblem kNoProblem{nullptr, nullptr};
