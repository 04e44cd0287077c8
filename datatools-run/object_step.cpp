// The object step: what is linked is what the tool wrote, never the input
// file, which may have changed since.
#include "datatools-run/object_step.hpp"

#include "object/object_file.hpp"

namespace {

ObjectTarget target;

}  // namespace

StepProblem write_array_object(const StepRequest& request, const DefinitionBytes& definition)
{
    if (const char* reason = read_object_target(request.template_file, target); reason != nullptr)
        return StepProblem{reason, request.template_file};
    const ArrayObject array{request.tool_arguments[2], definition.bytes, definition.size,
                            request.read_only ? DataAccess::read_only : DataAccess::writable,
                            request.align == 0 ? 1 : static_cast<std::uint32_t>(request.align)};
    if (const char* reason = write_object_file(request.object, target, array); reason != nullptr)
        return StepProblem{reason, request.object};
    return kNoProblem;
}
