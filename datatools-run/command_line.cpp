// Reading datatools-run's command line: options first, then the tool and its
// arguments exactly as they stand.
#include "command_line.hpp"

#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: datatools-run [--program FILE] [--header FILE] [--depfile FILE] mkarray IN OUT NAME\n"
    "       datatools-run [--program FILE] [--depfile FILE] resstamp IN OUT TYPE ID\n";

bool same_text(const char* first, const char* second)
{
    return std::strcmp(first, second) == 0;
}

ParsedCommand usage_error(const char* problem, const char* detail)
{
    return ParsedCommand{ParsedCommand::Kind::usage_error, StepRequest{}, problem, detail};
}

}  // namespace

ParsedCommand parse_command(int argc, char** argv)
{
    StepRequest request{};
    int next = 1;
    if (argc == 2 && same_text(argv[1], "--help"))
        return ParsedCommand{ParsedCommand::Kind::help, request, "", ""};
    if (argc == 2 && same_text(argv[1], "--version"))
        return ParsedCommand{ParsedCommand::Kind::version, request, "", ""};

    while (next < argc && argv[next][0] == '-' && argv[next][1] == '-') {
        const char* const option = argv[next];
        const char** setting = nullptr;
        if (same_text(option, "--program"))
            setting = &request.program;
        else if (same_text(option, "--header"))
            setting = &request.header;
        else if (same_text(option, "--depfile"))
            setting = &request.depfile;
        else
            return usage_error("unknown option", option);
        if (*setting != nullptr)
            return usage_error("option given twice", option);
        if (next + 1 >= argc || argv[next + 1][0] == '\0')
            return usage_error("option without a file", option);
        *setting = argv[next + 1];
        next += 2;
    }

    if (next == argc)
        return usage_error("no tool named", "");
    request.tool_name = argv[next];
    int expected = 0;
    if (same_text(request.tool_name, "mkarray")) {
        request.tool = StepTool::mkarray;
        expected = 3;
    } else if (same_text(request.tool_name, "resstamp")) {
        request.tool = StepTool::resstamp;
        expected = 4;
    } else {
        return usage_error("unknown tool", request.tool_name);
    }
    request.tool_arguments = argv + next + 1;
    request.tool_argument_count = argc - next - 1;
    if (request.tool_argument_count != expected)
        return usage_error("wrong number of arguments for", request.tool_name);
    request.input = request.tool_arguments[0];
    request.output = request.tool_arguments[1];
    if (request.header != nullptr && request.tool != StepTool::mkarray)
        return usage_error("a declaration header is only for", "mkarray");
    if (request.header != nullptr && !is_c_identifier(request.tool_arguments[2]))
        return usage_error("a declaration header needs NAME to be a C identifier, not", request.tool_arguments[2]);
    return ParsedCommand{ParsedCommand::Kind::step, request, "", ""};
}

bool is_c_identifier(const char* name)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0]))
        return false;
    for (const char* at = name + 1; *at != '\0'; ++at) {
        if (!letter(*at) && !(*at >= '0' && *at <= '9'))
            return false;
    }
    return true;
}

void print_usage(std::FILE* stream)
{
    (void)std::fputs(kUsage, stream);
}
