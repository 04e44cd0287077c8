// Reading datatools-run's command line: options first, then the tool and its
// arguments exactly as they stand.
#include "datatools-run/command_line.hpp"

#include <cstring>

#include "catalogue/catalogue_writer.hpp"
#include "datatools-run/keywords.hpp"
#include "object/array_limits.hpp"
#include "object/object_file.hpp"

namespace {

constexpr const char* kUsage =
    "usage: datatools-run [--program FILE] [--header FILE] [--depfile FILE]\n"
    "                     [--object FILE --template FILE [--read-only] [--align N]] mkarray IN OUT NAME\n"
    "       datatools-run [--header FILE] [--depfile FILE] --template FILE [--read-only] [--align N]\n"
    "                     object IN OUT NAME\n"
    "       datatools-run [--header FILE] [--depfile FILE] [--template FILE [--read-only]] [--align N]\n"
    "                     [--base DIR] [--list FILE] catalogue OUT NAME [FILE...]\n"
    "       datatools-run [--program FILE] [--depfile FILE] resstamp IN OUT TYPE ID\n"
    "       datatools-run --describe-template FILE\n";

// The lines name the largest alignment an object states.
constexpr LimitLine kAlignWantedLine =
    limit_line("--align without a number: give a power of two from 1 to ", kLargestAlignment, ", such as 16");
constexpr LimitLine kAlignRefusedLine =
    limit_line("--align takes a power of two from 1 to ", kLargestAlignment, ", not");
constexpr const char* kAlignWanted = kAlignWantedLine.text;
constexpr const char* kAlignRefused = kAlignRefusedLine.text;

bool same_text(const char* first, const char* second)
{
    return std::strcmp(first, second) == 0;
}

ParsedCommand usage_error(const char* problem, const char* detail)
{
    return ParsedCommand{ParsedCommand::Kind::usage_error, StepRequest{}, problem, detail};
}

// A power of two from 1 to the largest alignment, in decimal; 0 otherwise.
unsigned long alignment_in(const char* text)
{
    unsigned long value = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9' || value > kLargestAlignment)
            return 0;
        value = value * 10 + static_cast<unsigned long>(*at - '0');
    }
    const bool power_of_two = value != 0 && (value & (value - 1)) == 0;
    return power_of_two && value <= kLargestAlignment ? value : 0;
}

// The step once NAME is checked: a C identifier and no keyword wherever an
// object or a header names it.
ParsedCommand checked_name(const StepRequest& request, bool writes_object)
{
    // An empty NAME would leave the refusal's line without the word it quotes.
    const bool name_empty = request.name[0] == '\0';
    if (writes_object && name_empty)
        return usage_error("NAME is empty: an object needs a C identifier as NAME, such as logo", "");
    if (request.header != nullptr && name_empty)
        return usage_error("NAME is empty: a declaration header needs a C identifier as NAME, such as logo", "");
    if (writes_object && !is_c_identifier(request.name))
        return usage_error("an object needs NAME to be a C identifier, not", request.name);
    if (request.header != nullptr && !is_c_identifier(request.name))
        return usage_error("a declaration header needs NAME to be a C identifier, not", request.name);
    // Whatever the route, every compile of the definition would refuse it.
    if (is_reserved_word(request.name))
        return usage_error("NAME is a keyword of C or C++, which no array can be named:", request.name);
    if (request.header != nullptr && is_system_header_name(request.name))
        return usage_error(
            "NAME is a C or POSIX header's name, which a declaration header would hide from "
            "#include <...>:",
            request.name);
    return ParsedCommand{ParsedCommand::Kind::step, request, "", ""};
}

// catalogue OUT NAME FILE...: by the object route with --template, by the
// text route without. Its array is named by both, so NAME is always a C
// identifier; its alignment is never below the catalogue's own 16.
ParsedCommand catalogue_command(StepRequest request, const char* align)
{
    request.output = request.tool_arguments[0];
    request.name = request.tool_arguments[1];
    request.files = request.tool_arguments + 2;
    request.file_count = request.tool_argument_count - 2;
    if (request.program != nullptr || request.object != nullptr)
        return usage_error("catalogue runs no program and writes its OUT as the object, so it takes no",
                           request.program != nullptr ? "--program" : "--object");
    if (request.read_only && request.template_file == nullptr)
        return usage_error("--read-only is for the object route, which needs the target's template:", "--template");
    if (align != nullptr && (request.align = alignment_in(align)) == 0)
        return usage_error(kAlignRefused, align);
    if (request.align < kDefaultCatalogueAlignment)
        request.align = kDefaultCatalogueAlignment;
    if (request.name[0] == '\0')
        return usage_error("NAME is empty: a catalogue needs a C identifier as NAME, such as assets", "");
    if (!is_c_identifier(request.name))
        return usage_error("a catalogue needs NAME to be a C identifier, not", request.name);
    return checked_name(request, true);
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
    if (argc == 3 && same_text(argv[1], "--describe-template") && argv[2][0] != '\0') {
        request.template_file = argv[2];
        return ParsedCommand{ParsedCommand::Kind::describe, request, "", ""};
    }

    const char* align = nullptr;
    while (next < argc && argv[next][0] == '-' && argv[next][1] == '-') {
        const char* const option = argv[next];
        if (same_text(option, "--read-only")) {
            if (request.read_only)
                return usage_error("option given twice", option);
            request.read_only = true;
            ++next;
            continue;
        }
        const char** setting = nullptr;
        if (same_text(option, "--program"))
            setting = &request.program;
        else if (same_text(option, "--header"))
            setting = &request.header;
        else if (same_text(option, "--depfile"))
            setting = &request.depfile;
        else if (same_text(option, "--object"))
            setting = &request.object;
        else if (same_text(option, "--template"))
            setting = &request.template_file;
        else if (same_text(option, "--align"))
            setting = &align;
        else if (same_text(option, "--base"))
            setting = &request.base;
        else if (same_text(option, "--list"))
            setting = &request.list;
        else
            return usage_error("unknown option", option);
        if (*setting != nullptr)
            return usage_error("option given twice", option);
        if (next + 1 >= argc || argv[next + 1][0] == '\0')
            return setting == &align ? usage_error(kAlignWanted, "") : usage_error("option without a file", option);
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
    } else if (same_text(request.tool_name, "object")) {
        request.tool = StepTool::object;
        expected = 3;
    } else if (same_text(request.tool_name, "catalogue")) {
        request.tool = StepTool::catalogue;
        expected = 2;  // and any number of files
    } else {
        return usage_error("unknown tool", request.tool_name);
    }
    request.tool_arguments = argv + next + 1;
    request.tool_argument_count = argc - next - 1;
    const bool catalogue = request.tool == StepTool::catalogue;
    if (catalogue ? request.tool_argument_count < expected : request.tool_argument_count != expected)
        return usage_error("wrong number of arguments for", request.tool_name);
    if ((request.base != nullptr || request.list != nullptr) && !catalogue)
        return usage_error("an option only for catalogue:", request.base != nullptr ? "--base" : "--list");
    if (catalogue)
        return catalogue_command(request, align);
    request.input = request.tool_arguments[0];
    request.output = request.tool_arguments[1];
    if (request.tool != StepTool::resstamp)
        request.name = request.tool_arguments[2];
    const bool object_alone = request.tool == StepTool::object;
    if (request.program != nullptr && object_alone)
        return usage_error("object runs no program, so it takes no", "--program");
    if (request.header != nullptr && request.tool == StepTool::resstamp)
        return usage_error("a declaration header is only for", "mkarray");
    if (request.object != nullptr && request.tool != StepTool::mkarray)
        return usage_error(object_alone ? "object writes its OUT as the object, so it takes no"
                                        : "an object is only for",
                           object_alone ? "--object" : "mkarray");
    if (!object_alone && (request.object == nullptr) != (request.template_file == nullptr))
        return usage_error("--object and --template go together:",
                           request.object != nullptr ? "--object" : "--template");
    if (object_alone && request.template_file == nullptr)
        return usage_error("object needs the target's template:", "--template");
    const bool writes_object = object_output(request) != nullptr;
    if (!writes_object && (request.read_only || align != nullptr))
        return usage_error("an option only for --object:", request.read_only ? "--read-only" : "--align");
    if (align != nullptr && (request.align = alignment_in(align)) == 0)
        return usage_error(kAlignRefused, align);
    if (request.name == nullptr)
        return ParsedCommand{ParsedCommand::Kind::step, request, "", ""};
    return checked_name(request, writes_object);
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

void print_step_usage(std::FILE* stream)
{
    (void)std::fputs(kUsage, stream);
}
