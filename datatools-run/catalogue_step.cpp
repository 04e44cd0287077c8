// The catalogue step. The list and the names are held in memory (one block
// each, their sizes known before either is filled); every file's bytes are
// read once, in pieces, as the object or the text reaches them.
#include "datatools-run/catalogue_step.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue_writer.hpp"
#include "datatools-run/depfile.hpp"
#include "datatools-run/header.hpp"
#include "datatools-run/object_step.hpp"
#include "datatools-run/outputs.hpp"
#include "datatools-run/pieces.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/text_buffer.hpp"

namespace {

// One run's memory, kept until the next so that a problem's words, which
// may name a file of the list, outlive the step that found it.
struct CatalogueRun {
    char* list_text;  // the list file's bytes, its lines ended by NULs
    const char** paths;
    std::size_t count;
    char* names;  // every file's name, each in its own room
    CatalogueInput* inputs;
    CatalogueWriter writer;
};

CatalogueRun run{};
char folder_block[kPathCapacity];
char problem_block[2 * kPathCapacity + 128];

void release_run()
{
    close_catalogue(run.writer);
    std::free(run.list_text);
    std::free(run.paths);
    std::free(run.names);
    std::free(run.inputs);
    run = CatalogueRun{};
}

// The parts of text appended to out as "/part/part": none of them empty or
// ".", and each ".." taking the part before it away.
void append_parts(char* out, std::size_t& size, const char* text)
{
    const char* at = text;
    while (*at != '\0') {
        while (*at != '\0' && is_folder_separator(*at))
            ++at;
        const char* const start = at;
        while (*at != '\0' && !is_folder_separator(*at))
            at += path_character_size(at);
        const std::size_t part = static_cast<std::size_t>(at - start);
        if (part == 0 || (part == 1 && start[0] == '.'))
            continue;
        if (part == 2 && start[0] == '.' && start[1] == '.') {
            while (size > 0 && out[size - 1] != '/')
                --size;
            if (size > 0)
                --size;
            continue;
        }
        out[size++] = '/';
        std::memcpy(out + size, start, part);
        size += part;
    }
}

// A path as its parts from the root, "/a/b" ("" for the root itself).
void resolved(const char* path, const char* folder, char* out, std::size_t& size)
{
    size = 0;
    if (!is_absolute_path(path))
        append_parts(out, size, folder);
    append_parts(out, size, path);
}

// A path's room once resolved: every byte of it and of the folder, and a separator.
std::size_t resolved_room(const char* path, const char* folder)
{
    return std::strlen(path) + std::strlen(folder) + 2;
}

StepProblem naming_problem(const char* before, const char* first, const char* between, const char* second)
{
    TextBuffer text = text_buffer(problem_block, sizeof problem_block);
    append_text(text, before);
    append_text(text, " '");
    append_text(text, first);
    append_text(text, "' ");
    append_text(text, between);
    return StepProblem{terminate_text(text) ? problem_block : before, second};
}

// The list file's lines, each a path, after the command line's: blank lines
// and a line's CR before its LF (a list written on Windows) left out.
StepProblem gather_paths(const StepRequest& request)
{
    std::uint64_t list_size = 0;
    if (request.list != nullptr) {
        std::FILE* const list = std::fopen(request.list, "rb");
        if (list == nullptr || !open_file_size(list, list_size) || list_size >= static_cast<std::size_t>(-1) / 2) {
            if (list != nullptr)
                (void)std::fclose(list);
            return StepProblem{"cannot read the list", request.list};
        }
        run.list_text = static_cast<char*>(std::malloc(static_cast<std::size_t>(list_size) + 1));
        const bool read = run.list_text != nullptr &&
                          std::fread(run.list_text, 1, static_cast<std::size_t>(list_size), list) == list_size &&
                          std::fgetc(list) == EOF;
        (void)std::fclose(list);  // read only
        if (!read)
            return StepProblem{"cannot read the list", request.list};
        if (std::memchr(run.list_text, '\0', static_cast<std::size_t>(list_size)) != nullptr)
            return StepProblem{"the list holds a NUL byte, which no path has:", request.list};
        run.list_text[list_size] = '\n';
    }
    // At most one path a line, and a line is at least one byte with its LF.
    const std::size_t room = static_cast<std::size_t>(request.file_count) + static_cast<std::size_t>(list_size) / 2 + 1;
    run.paths = static_cast<const char**>(std::malloc(room * sizeof(const char*)));
    if (run.paths == nullptr)
        return StepProblem{"not enough memory for the list", request.list};
    for (int i = 0; i < request.file_count; ++i)
        run.paths[run.count++] = request.files[i];
    // The sentinel LF ends a last line that has none.
    char* line = run.list_text;
    for (std::size_t at = 0; run.list_text != nullptr && at <= list_size; ++at) {
        if (run.list_text[at] != '\n')
            continue;
        char* end = run.list_text + at;
        if (end > line && end[-1] == '\r')
            --end;
        *end = '\0';
        if (line[0] != '\0')
            run.paths[run.count++] = line;
        line = run.list_text + at + 1;
    }
    return kNoProblem;
}

// Each file's name below the base, and no file that is also an output.
StepProblem name_files(const StepRequest& request)
{
    if (!current_folder(folder_block, sizeof folder_block))
        return StepProblem{"cannot tell the current folder for the names", nullptr};
    const char* const base = request.base != nullptr ? request.base : ".";
    std::size_t total = 0;
    for (std::size_t i = 0; i < run.count; ++i)
        total += resolved_room(run.paths[i], folder_block);
    run.names = static_cast<char*>(std::malloc(total + 1));
    run.inputs = static_cast<CatalogueInput*>(std::malloc((run.count + 1) * sizeof(CatalogueInput)));
    if (run.names == nullptr || run.inputs == nullptr)
        return StepProblem{"not enough memory for the names", nullptr};
    const char* const outputs[] = {request.output, request.header, request.depfile};
    char* room = run.names;
    for (std::size_t i = 0; i < run.count; ++i) {
        const char* const path = run.paths[i];
        std::size_t size = 0;
        if (!name_below(base, path, folder_block, room, size))
            return naming_problem("the base folder", base, "does not hold the file", path);
        for (const char* output : outputs) {
            if (output != nullptr && names_collide(path, output))
                return naming_problem("the file", path, "is also the step's output", output);
        }
        run.inputs[i] = CatalogueInput{room, size, path, nullptr, 0};
        room += resolved_room(path, folder_block);
    }
    return kNoProblem;
}

StepProblem from_writer(const CatalogueProblem& problem)
{
    return StepProblem{problem.words, problem.file};
}

// OUT by the object route: the catalogue's bytes straight into the object.
StepProblem write_object_route(const StepRequest& request)
{
    if (const StepProblem target = read_step_target(request, run.writer.total_size); target.words != nullptr)
        return target;
    if (!open_output(StepOutput::object, request.output, false))
        return StepProblem{"cannot write the object file", request.output};
    const ArraySource source{next_catalogue_bytes, &run.writer};
    const StepProblem problem = write_step_object(request, nullptr, run.writer.total_size, &source);
    if (problem.words != nullptr)
        return problem;
    return close_output(StepOutput::object) ? kNoProblem : StepProblem{"cannot write the object file", request.output};
}

// OUT by the text route: mkarray's text of the catalogue's bytes, aligned.
StepProblem write_text_route(const StepRequest& request)
{
    if (!open_output(StepOutput::text, request.output, false))
        return StepProblem{"cannot write", nullptr};
    const PieceBytes bytes{ArraySource{next_catalogue_bytes, &run.writer}, run.writer.total_size, request.align};
    return write_by_pieces(request, bytes);
}

// The depfile's prerequisites: every file, then the list.
StepProblem write_catalogue_depfile(const StepRequest& request)
{
    if (request.list != nullptr)
        run.paths[run.count] = request.list;
    return write_depfile_of(request, run.paths, run.count + (request.list != nullptr ? 1 : 0));
}

}  // namespace

bool name_below(const char* base, const char* path, const char* folder, char* out, std::size_t& size)
{
    // The base is resolved into the same room, past what the path needs.
    std::size_t path_size = 0;
    resolved(path, folder, out, path_size);
    static char base_block[kPathCapacity * 2 + 2];
    if (resolved_room(base, folder) > sizeof base_block)
        return false;
    std::size_t base_size = 0;
    resolved(base, folder, base_block, base_size);
    if (path_size <= base_size + 1 || std::memcmp(out, base_block, base_size) != 0 || out[base_size] != '/')
        return false;
    size = path_size - base_size - 1;
    std::memmove(out, out + base_size + 1, size);
    out[size] = '\0';
    return true;
}

StepProblem write_catalogue_step(const StepRequest& request, std::uint64_t& size)
{
    release_run();
    StepProblem problem = gather_paths(request);
    if (problem.words == nullptr)
        problem = name_files(request);
    if (problem.words != nullptr)
        return problem;
    const CatalogueProblem planned =
        plan_catalogue(run.writer, run.inputs, run.count, static_cast<std::uint32_t>(request.align));
    if (planned.words != nullptr)
        return from_writer(planned);
    size = run.writer.total_size;
    problem = request.template_file != nullptr ? write_object_route(request) : write_text_route(request);
    // A file that could not be read is why the array stopped short: it comes first.
    if (run.writer.problem.words != nullptr)
        problem = from_writer(run.writer.problem);
    if (problem.words == nullptr && request.header != nullptr)
        problem = write_catalogue_header(request, run.writer.total_size);
    if (problem.words == nullptr && request.depfile != nullptr)
        problem = write_catalogue_depfile(request);
    return problem;
}
