// What a build step was asked to do, and what can go wrong after the tool's
// own success: the types the step's flow and each of its parts share, below
// all of them, so that no part depends on the flow.
#pragma once

// datatools-run's own exit statuses.
namespace step_status {
inline constexpr int success = 0;
inline constexpr int failure = 1;  // the step failed; what its run wrote is removed
inline constexpr int usage = 2;    // datatools-run itself was called wrongly
}  // namespace step_status

// The tools a step runs; object is mkarray's array written as its object
// alone, straight from the input's bytes, with no program and no text.
enum class StepTool { mkarray, resstamp, object };

struct StepRequest {
    StepTool tool;
    const char* tool_name;
    const char* program;        // --program, or nullptr for the one beside datatools-run
    const char* header;         // --header (mkarray only), or nullptr
    const char* depfile;        // --depfile, or nullptr
    const char* object;         // --object (mkarray only), or nullptr
    const char* template_file;  // --template: the template object of the target, with --object or object
    bool read_only;             // --read-only: the object's data and the declaration are const
    unsigned long align;        // --align N, with --object; 0 when not given
    char** tool_arguments;      // IN OUT NAME, or IN OUT TYPE ID, as given
    int tool_argument_count;
    const char* input;
    const char* output;  // OUT: mkarray's text, resstamp's resource, or object's object
    const char* name;    // NAME (mkarray and object), or nullptr
};

// The object file the step writes: --object, or object's OUT; nullptr when none.
inline const char* object_output(const StepRequest& request)
{
    return request.tool == StepTool::object ? request.output : request.object;
}

// Whether the step writes mkarray's text to OUT.
inline bool writes_text(const StepRequest& request)
{
    return request.tool == StepTool::mkarray;
}

// What went wrong after the tool's own success: the words, and the file
// they concern (nullptr when none), for the failure line.
struct StepProblem {
    const char* words;
    const char* file;
};

inline constexpr StepProblem kNoProblem{nullptr, nullptr};
