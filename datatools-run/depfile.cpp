// The depfile: names escaped as Make and Ninja read them, and taken from the
// current folder as the build tool names its files.
#include "datatools-run/depfile.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "datatools-run/outputs.hpp"
#include "platform/paths.hpp"

namespace {

// Bytes that end a name in Ninja's depfile reader and that no escape carries,
// ';' that ends Make's prerequisites, and those Make reads as a variable
// assignment ('=') or expands as a file name pattern ('[').
constexpr const char* kNeverCarried = "\"&'*;<>?^`|=[";

// Make reads "archive(member)" as a member of an archive.
bool reads_as_archive_member(const char* name, std::size_t size)
{
    const char* const open = std::strchr(name, '(');
    return size > 0 && name[size - 1] == ')' && open != nullptr && open != name && open != name + size - 2;
}

}  // namespace

char depfile_uncarried_byte(const char* name, DepfilePlace place)
{
    const std::size_t size = std::strlen(name);
    if (reads_as_archive_member(name, size))
        return ')';
    // Make expands a leading '~' as a home folder.
    if (name[0] == '~')
        return '~';
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const char next = name[i + 1];
        if (byte < 0x20 || byte == 0x7F || std::strchr(kNeverCarried, byte) != nullptr)
            return name[i];
        // A target with '%' is a pattern rule to Make, whatever its escaping.
        if (byte == '%' && place == DepfilePlace::target)
            return name[i];
        // Before '#', '$' or ':' Make and Ninja take backslashes apart
        // differently, and at the end Make reads a line continuation.
        if (byte == '\\' && (next == '#' || next == '$' || next == ':' || next == '\0'))
            return name[i];
        // A trailing ':' ends the target list for Ninja, escaped or not.
        if (byte == ':' && next == '\0')
            return name[i];
    }
    return '\0';
}

bool append_depfile_name(TextBuffer& text, const char* name, DepfilePlace place)
{
    if (depfile_uncarried_byte(name, place) != '\0')
        return false;
    // A drive letter's colon, which Make and Ninja take as it stands on Windows.
    const bool drive = is_absolute_path(name) && name[1] == ':';
    std::size_t backslashes = 0;
    for (const char* at = name; *at != '\0'; ++at) {
        if (*at == ' ') {
            // 2N+1 backslashes before a blank give N backslashes and the blank:
            // N are written already.
            for (std::size_t i = 0; i < backslashes + 1; ++i)
                append_byte(text, '\\');
        } else if (*at == '#' || (*at == ':' && !(drive && at == name + 1))) {
            append_byte(text, '\\');
        } else if (*at == '$') {
            append_byte(text, '$');
        }
        append_byte(text, *at);
        backslashes = *at == '\\' ? backslashes + 1 : 0;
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
char problem_block[96];

// The name of path in the depfile, taken from folder; nullptr when it does not fit.
const char* depfile_name_of(const char* path, const char* folder, bool through_parents)
{
    TextBuffer name = text_buffer(name_block, sizeof name_block);
    append_name_from(name, path, folder, through_parents);
    return terminate_text(name) ? name_block : nullptr;
}

const char* uncarried_output_words(char byte)
{
    TextBuffer words = text_buffer(problem_block, sizeof problem_block);
    append_text(words, "a depfile cannot carry ");
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
        append_text(words, "a control byte");
    } else {
        append_byte(words, '\'');
        append_byte(words, byte);
        append_byte(words, '\'');
    }
    append_text(words, " in the output's name");
    return terminate_text(words) ? problem_block : "a depfile cannot carry the output's name";
}

}  // namespace

// The output is the depfile's target, which the build tool matches against
// its own name for it: a name it cannot read would fail or rerun every build,
// so the step fails instead. An input it cannot read is left out: the build
// lists it among the step's dependencies itself. Each input's name is
// written as it is made, so a catalogue's thousands need no more room.
StepProblem write_depfile_of(const StepRequest& request, const char* const* inputs, std::size_t count)
{
    if (!current_folder(folder_block, sizeof folder_block))
        return StepProblem{"cannot tell the current folder for the depfile", nullptr};
    TextBuffer depfile = text_buffer(depfile_block, sizeof depfile_block);
    const char* const output = depfile_name_of(request.output, folder_block, false);
    if (output == nullptr)
        return StepProblem{"the depfile cannot name the output", nullptr};
    if (const char byte = depfile_uncarried_byte(output, DepfilePlace::target); byte != '\0')
        return StepProblem{uncarried_output_words(byte), nullptr};
    (void)append_depfile_name(depfile, output, DepfilePlace::target);
    append_byte(depfile, ':');
    if (depfile.overflowed || !open_output(StepOutput::depfile, request.depfile, false))
        return StepProblem{"cannot write the depfile", request.depfile};
    std::FILE* const stream = output_stream(StepOutput::depfile);
    bool written = std::fwrite(depfile.bytes, 1, depfile.size, stream) == depfile.size;
    for (std::size_t i = 0; i < count && written; ++i) {
        const char* const input = depfile_name_of(inputs[i], folder_block, true);
        if (input == nullptr || depfile_uncarried_byte(input, DepfilePlace::prerequisite) != '\0')
            continue;
        depfile = text_buffer(depfile_block, sizeof depfile_block);
        // Each input on a line of its own after the first, the line before continued.
        append_text(depfile, i == 0 ? " " : " \\\n ");
        (void)append_depfile_name(depfile, input, DepfilePlace::prerequisite);
        written = !depfile.overflowed && std::fwrite(depfile.bytes, 1, depfile.size, stream) == depfile.size;
    }
    // Written every time: a build (CMake's Makefiles) may take it as the step's stamp.
    if (!written || std::fputc('\n', stream) == EOF || !close_output(StepOutput::depfile))
        return StepProblem{"cannot write the depfile", request.depfile};
    return kNoProblem;
}

StepProblem write_depfile(const StepRequest& request)
{
    const char* const inputs[] = {request.input};
    return write_depfile_of(request, inputs, 1);
}
