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
// alone, straight from the input's bytes, with no program and no text;
// catalogue is the array of a list of files, found by name at run time,
// written as its object (with --template) or as mkarray's text.
enum class StepTool { mkarray, resstamp, object, catalogue };

struct StepRequest {
    StepTool tool;
    const char* tool_name;
    const char* program;        // --program, or nullptr for the one beside datatools-run
    const char* header;         // --header (mkarray only), or nullptr
    const char* depfile;        // --depfile, or nullptr
    const char* object;         // --object (mkarray only), or nullptr
    const char* template_file;  // --template: the template object of the target, with --object or object
    bool read_only;             // --read-only: the object's data and the declaration are const
    unsigned long align;        // --align N, with --object, object or catalogue; 0 when not given
    const char* base;           // --base: the folder the catalogue's names are taken from, or nullptr
    const char* list;           // --list: a file of the catalogue's files, one a line, or nullptr
    char** tool_arguments;      // IN OUT NAME, IN OUT TYPE ID, or OUT NAME FILE..., as given
    int tool_argument_count;
    const char* input;   // IN, or nullptr for a catalogue
    const char* output;  // OUT: mkarray's text, resstamp's resource, object's or catalogue's object
    const char* name;    // NAME (mkarray, object and catalogue), or nullptr
    char** files;        // a catalogue's FILE arguments
    int file_count;
};

// The object file the step writes: --object, object's OUT, or a catalogue's
// OUT with --template; nullptr when none.
inline const char* object_output(const StepRequest& request)
{
    if (request.tool == StepTool::catalogue)
        return request.template_file != nullptr ? request.output : nullptr;
    return request.tool == StepTool::object ? request.output : request.object;
}

// Whether the step writes mkarray's text to OUT.
inline bool writes_text(const StepRequest& request)
{
    return request.tool == StepTool::mkarray ||
           (request.tool == StepTool::catalogue && request.template_file == nullptr);
}

// What went wrong after the tool's own success: the words, and the file
// they concern (nullptr when none), for the failure line.
struct StepProblem {
    const char* words;
    const char* file;
};

inline constexpr StepProblem kNoProblem{nullptr, nullptr};
