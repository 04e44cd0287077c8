// datatools-run --describe-template: the template read as the object step
// reads it, so that a build system's probe and the step never disagree on
// which compilers the object route serves.
#include "datatools-run/describe.hpp"

#include <cstdio>

#include "datatools-run/step_request.hpp"
#include "object/object_file.hpp"
#include "object/target_names.hpp"

int describe_template(const char* template_path)
{
    ObjectTarget& target = held_target();
    if (const char* reason = read_object_target(template_path, target); reason != nullptr) {
        (void)std::fprintf(stderr, "datatools-run: %s: '%s'\n", reason, template_path);
        return step_status::failure;
    }
    char machine[32];
    (void)std::fputs(format_name(target.format), stdout);
    (void)std::fputs(" ", stdout);
    (void)std::fputs(machine_name(target, machine, sizeof machine), stdout);
    (void)std::fputs("\n", stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? step_status::success : step_status::failure;
}
