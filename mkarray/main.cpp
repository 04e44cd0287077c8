// mkarray - write the bytes of a file as the source text of one C array definition.
#include "frame/tool.hpp"
#include "mkarray/c_array_writer.hpp"

namespace {

const char* take_variable_name(char** arguments)
{
    return arguments[3];
}

constexpr ToolProfile<const char*> kMkarrayProfile{
    .arg_count = 4,
    .usage_text = messages::mkarray_usage,
    .usage_values = {},
    .description_text = messages::mkarray_description,
    .parse_args = take_variable_name,
    .header_room = 0,
    .output_mode = OutputMode::text,
    .writer = write_c_array,
};

}  // namespace

int main(int argc, char** argv)
{
    return run_tool(kMkarrayProfile, argc, argv);
}
