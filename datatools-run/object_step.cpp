// The object step. Its bytes are either what the tool wrote, read back, or
// the input's own, read once in pieces; never a text made only to be read.
#include "datatools-run/object_step.hpp"

#include "datatools-run/outputs.hpp"
#include "object/object_file.hpp"
#include "platform/text_buffer.hpp"

namespace {

char problem_block[256];

}  // namespace

StepProblem read_step_target(const StepRequest& request, std::uint64_t size)
{
    ObjectTarget& target = held_target();
    if (const char* reason = read_object_target(request.template_file, target); reason != nullptr)
        return StepProblem{reason, request.template_file};
    const ArrayLimit limit = array_limit(target);
    if (size <= limit.largest)
        return kNoProblem;
    TextBuffer words = text_buffer(problem_block, sizeof problem_block);
    append_text(words, "too large for the target: ");
    append_decimal(words, static_cast<long long>(size));
    append_text(words, " bytes, at most ");
    append_decimal(words, static_cast<long long>(limit.largest));
    append_text(words, " in one array of ");
    append_text(words, limit.target);
    return StepProblem{terminate_text(words) ? problem_block : "too large for the target", nullptr};
}

StepProblem write_step_object(const StepRequest& request, const unsigned char* bytes, std::uint64_t size,
                              const ArraySource* source)
{
    const ArrayObject array{request.name,
                            bytes,
                            static_cast<std::size_t>(size),
                            request.read_only ? DataAccess::read_only : DataAccess::writable,
                            request.align == 0 ? 1 : static_cast<std::uint32_t>(request.align),
                            source};
    if (const char* reason = write_object(output_stream(StepOutput::object), held_target(), array); reason != nullptr)
        return StepProblem{reason, object_output(request)};
    return kNoProblem;
}
