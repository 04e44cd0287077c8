// The step's outputs as temporaries, renamed in together, and its lock.
#include "datatools-run/outputs.hpp"

#include <cstdint>
#include <cstring>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/temporary.hpp"

namespace {

struct OutputState {
    const char* path;           // as the command line gave it; nullptr when not started
    char place[kPathCapacity];  // the file written: path, or what its link reaches
    bool direct;                // a device, written through its name
    std::FILE* direct_file;     // its stream
    Temporary temporary;
};

OutputState outputs[kStepOutputCount];
StepLock lock{{}, -1};

OutputState& state_of(StepOutput output)
{
    return outputs[static_cast<std::size_t>(output)];
}

// The words of a failure to write each output, for the failure line.
StepProblem write_problem(StepOutput output, const char* path)
{
    switch (output) {
    case StepOutput::text:
        return StepProblem{"cannot write", nullptr};
    case StepOutput::object:
        return StepProblem{"cannot write the object file", path};
    case StepOutput::header:
        return StepProblem{"cannot write the header", path};
    case StepOutput::depfile:
        return StepProblem{"cannot write the depfile", path};
    }
    return StepProblem{"cannot write", path};
}

// Whether the regular file at path holds exactly size bytes, these.
bool file_holds(const char* path, const char* bytes, std::size_t size)
{
    std::uint64_t file_size = 0;
    if (!regular_file_size(path, file_size) || file_size != size)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char block[4096];
    std::size_t compared = 0;
    bool same = true;
    while (same && compared < size) {
        const std::size_t wanted = size - compared < sizeof block ? size - compared : sizeof block;
        same = std::fread(block, 1, wanted, file) == wanted && std::memcmp(block, bytes + compared, wanted) == 0;
        compared += wanted;
    }
    same = same && std::fgetc(file) == EOF;
    (void)std::fclose(file);
    return same;
}

}  // namespace

StepProblem lock_outputs(StepOutput output, const char* path)
{
    // Beside the name the build gives, which a link's target folder need
    // not even let this user write; where no lock can be made, neither can
    // the output.
    if (!take_lock(lock, path))
        return write_problem(output, path);
    return kNoProblem;
}

bool open_output(StepOutput output, const char* path, bool named_now)
{
    OutputState& state = state_of(output);
    state = OutputState{};
    state.temporary.unnamed = -1;
    state.path = path;
    const FileKind kind = file_kind(path);
    // A folder in an output's place would refuse the rename only once
    // others were renamed in.
    if (kind == FileKind::folder)
        return false;
    if (kind == FileKind::device) {
        state.direct = true;
        state.direct_file = named_now ? nullptr : std::fopen(path, "wb");
        return named_now || state.direct_file != nullptr;
    }
    if (!output_place(path, state.place, sizeof state.place))
        return false;
    return open_temporary(state.temporary, state.place, named_now);
}

std::FILE* output_stream(StepOutput output)
{
    const OutputState& state = state_of(output);
    return state.direct ? state.direct_file : state.temporary.file;
}

const char* output_name(StepOutput output)
{
    const OutputState& state = state_of(output);
    return state.direct ? state.path : state.temporary.name;
}

bool output_written(StepOutput output)
{
    const OutputState& state = state_of(output);
    std::uint64_t size = 0;
    return state.direct ? holds_output(state.path) : regular_file_size(state.temporary.name, size) && size > 0;
}

bool close_output(StepOutput output)
{
    OutputState& state = state_of(output);
    if (!state.direct)
        return close_temporary(state.temporary);
    if (state.direct_file == nullptr)
        return true;
    const bool closed = std::fclose(state.direct_file) == 0;
    state.direct_file = nullptr;
    return closed;
}

bool write_output_text(StepOutput output, const char* path, const char* bytes, std::size_t size)
{
    if (file_holds(path, bytes, size))
        return true;
    return open_output(output, path, false) && std::fwrite(bytes, 1, size, output_stream(output)) == size &&
           close_output(output);
}

StepProblem keep_outputs()
{
    // Every one named before any is renamed: a failure up to here leaves all as they were.
    for (std::size_t i = 0; i < kStepOutputCount; ++i) {
        OutputState& state = outputs[i];
        if (state.path == nullptr || state.direct)
            continue;
        if (!close_temporary(state.temporary) || !name_temporary(state.temporary))
            return write_problem(static_cast<StepOutput>(i), state.path);
    }
    for (std::size_t i = 0; i < kStepOutputCount; ++i) {
        OutputState& state = outputs[i];
        if (state.path == nullptr || state.direct)
            continue;
        if (!keep_temporary(state.temporary))
            return write_problem(static_cast<StepOutput>(i), state.path);
        state.path = nullptr;
    }
    return kNoProblem;
}

void drop_outputs()
{
    for (OutputState& state : outputs) {
        if (state.path == nullptr)
            continue;
        if (state.direct) {
            if (state.direct_file != nullptr)
                (void)std::fclose(state.direct_file);
            state.direct_file = nullptr;
        } else {
            drop_temporary(state.temporary);
        }
        state.path = nullptr;
    }
}

void unlock_outputs()
{
    release_lock(lock);
}
