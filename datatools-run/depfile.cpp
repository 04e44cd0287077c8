// The depfile: names escaped as Make and Ninja read them, and taken from the
// current folder as the build tool names its files.
#include "depfile.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform.hpp"
#include "system.hpp"

bool append_depfile_name(TextBuffer& text, const char* name)
{
    for (const char* at = name; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte == 0x7F || std::strchr("\"'&;*?<>|^`", byte) != nullptr)
            return false;
    }
    std::size_t backslashes = 0;
    for (const char* at = name; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == ' ' || byte == '#') {
            // 2N+1 backslashes before it give N backslashes and the byte itself.
            for (std::size_t i = 0; i < backslashes + 1; ++i)
                append_byte(text, '\\');
        }
        if (byte == '$')
            append_byte(text, '$');
        append_byte(text, *at);
        backslashes = byte == '\\' ? backslashes + 1 : 0;
    }
    return true;
}

namespace {

// The next component of a path from at, skipping separators; empty at the end.
std::string_view next_component(const char*& at)
{
    while (is_folder_separator(*at))
        ++at;
    const char* const start = at;
    while (*at != '\0' && !is_folder_separator(*at))
        ++at;
    return std::string_view(start, static_cast<std::size_t>(at - start));
}

bool has_dot_steps(const char* path)
{
    for (std::string_view part = next_component(path); !part.empty(); part = next_component(path)) {
        if (part == "." || part == "..")
            return true;
    }
    return false;
}

}  // namespace

void append_name_from(TextBuffer& text, const char* path, const char* folder, bool through_parents)
{
    if (!is_absolute_path(path) || !is_absolute_path(folder) || has_dot_steps(path) || has_dot_steps(folder)) {
        append_text(text, path);
        return;
    }
    const char* path_at = path;
    const char* folder_at = folder;
    std::string_view path_part = next_component(path_at);
    std::string_view folder_part = next_component(folder_at);
    // Only below one root ("/" here, not a Windows drive or share) can ".." steps join two paths.
    const bool one_root = is_folder_separator(path[0]) && !is_folder_separator(path[1]);
    if (path_part != folder_part && !one_root) {
        append_text(text, path);
        return;
    }
    while (!path_part.empty() && path_part == folder_part) {
        path_part = next_component(path_at);
        folder_part = next_component(folder_at);
    }
    if (path_part.empty() || (!folder_part.empty() && !through_parents)) {
        append_text(text, path);
        return;
    }
    for (; !folder_part.empty(); folder_part = next_component(folder_at))
        append_text(text, "../");
    append_bytes(text, path_part.data(), path_part.size());
    for (path_part = next_component(path_at); !path_part.empty(); path_part = next_component(path_at)) {
        append_byte(text, '/');
        append_bytes(text, path_part.data(), path_part.size());
    }
}

namespace {

char folder_block[kPathCapacity];
// A name may grow: ".." steps for each folder of the current one, then each byte escaped.
char name_block[2 * kLongestArgument];
char depfile_block[4 * kLongestArgument + 64];

void print_error(const char* text)
{
    (void)std::fputs(text, stderr);
}

}  // namespace

// An input whose name a depfile cannot carry is left out, with a warning: the
// step still works, but a change to that input will not run it again.
StepProblem write_depfile(const StepRequest& request)
{
    if (!current_folder(folder_block, sizeof folder_block))
        return StepProblem{"cannot tell the current folder for the depfile", nullptr};
    TextBuffer depfile = text_buffer(depfile_block, sizeof depfile_block);
    TextBuffer name = text_buffer(name_block, sizeof name_block);
    append_name_from(name, request.output, folder_block, false);
    if (!terminate_text(name) || !append_depfile_name(depfile, name_block))
        return StepProblem{"the depfile cannot name the output", nullptr};
    append_text(depfile, ": ");
    name = text_buffer(name_block, sizeof name_block);
    append_name_from(name, request.input, folder_block, true);
    if (!terminate_text(name) || !append_depfile_name(depfile, name_block)) {
        print_error("datatools-run: warning: a depfile cannot name the input '");
        print_error(request.input);
        print_error("' (a control byte or one of \"'&;*?<>|^`): a change to it will not run this step again\n");
    }
    append_byte(depfile, '\n');
    if (depfile.overflowed || !write_text_file(request.depfile, depfile))
        return StepProblem{"cannot write the depfile", request.depfile};
    return kNoProblem;
}
