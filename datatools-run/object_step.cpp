// The object route of a step: what is linked is what the tool wrote, never
// the input file, which may have changed since.
#include "object_step.hpp"

#include "definition.hpp"
#include "object_writer.hpp"

namespace {

DefinitionBytes definition_bytes;
ObjectTarget target;

}  // namespace

StepProblem write_array_object(const StepRequest& request)
{
    if (const char* reason = read_object_target(request.like, target); reason != nullptr)
        return StepProblem{reason, request.like};
    const char* const name = request.tool_arguments[2];
    if (const char* reason = read_definition(request.output, name, definition_bytes); reason != nullptr)
        return StepProblem{reason, request.output};
    const ArrayObject array{name, definition_bytes.bytes, definition_bytes.size,
                            request.read_only ? DataAccess::read_only : DataAccess::writable,
                            request.align == 0 ? 1 : static_cast<std::uint32_t>(request.align)};
    if (const char* reason = write_object_file(request.object, target, array); reason != nullptr)
        return StepProblem{reason, request.object};
    return kNoProblem;
}
