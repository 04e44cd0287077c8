// resstamp - write a copy of a file with an 8-byte resource header in front of it.
#include "frame/tool.hpp"
#include "resstamp/resource.hpp"

namespace {

constexpr FormatValue kUsageValues[] = {
    byte_value(kStartingResourceArgs.type[0]),
    byte_value(kStartingResourceArgs.type[1]),
    number_value(kStartingResourceArgs.id),
};

constexpr ToolProfile<ResourceArgs> kResstampProfile{
    .arg_count = 5,
    .usage_text = messages::resstamp_usage,
    .usage_values = kUsageValues,
    .description_text = messages::resstamp_description,
    .parse_args = parse_resource_args,
    .header_room = kResourceHeaderSize,
    .output_mode = OutputMode::binary,
    .writer = write_resource,
};

}  // namespace

int main(int argc, char** argv)
{
    return run_tool(kResstampProfile, argc, argv);
}
