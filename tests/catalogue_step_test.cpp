// End to end: datatools-run's catalogue step. Its refusals each name what
// is wrong and leave the work folder as it was; its two routes give the
// same bytes (the object's array and the compiled text, read back by one C
// program that finds every file through <datatools/catalogue.h>); its
// depfile lists every file and the list; the list's order changes nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/run_program.hpp"
#include "tests/step_stage.hpp"
#include "tests/support.hpp"

namespace fs = std::filesystem;

namespace {

// The site every case starts from, below work/site.
const std::map<std::string, std::string> kSite = {
    {"index.html", "<html>hello</html>\n"},
    {"web/app.js", "console.log(1);"},
    {"web/empty", ""},
    {"web/deeper/data.bin", std::string("\0\1\2\377", 4)},
};

// Writes the kSite files below work/site. The parent folders come first, because
// "web/deeper/data.bin" needs two levels below site; create_directories accepts folders that
// already exist, so the order of the map does not matter.
void make_site(const Stage& stage)
{
    for (const auto& [name, bytes] : kSite) {
        fs::create_directories((stage.work / "site" / name).parent_path());
        write_file(stage.work / "site" / name, bytes);
    }
}

// Takes a snapshot that two calls can compare with ==: the path of each regular file relative to
// the folder, with forward slashes on every platform, mapped to its whole content. Folders
// themselves are not recorded, so an empty folder that appears or vanishes does not show.
std::map<std::string, std::string> files_below(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path());
    }
    return files;
}

// One refused command line and what it must answer. The status also steers the test: rows with
// status 1 get a header and a depfile added to their arguments, rows with status 2 run exactly as
// written.
struct Refusal {
    const char* label;
    std::function<void(const Stage&)> prepare;  // beyond the site
    std::vector<std::string> arguments;
    int status;
    std::string line;  // the first line of the error stream, exactly
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. A failing case then shows its label instead of the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* out)
{
    *out << c.label;
}

class CatalogueRefusal : public ::testing::TestWithParam<Refusal> {};

// Ends the expected line of rows that use base 'site' and output 'a.c'. A row with another output
// has to spell its own ending, as the one writing to site/index.html does. The newline belongs to
// it, since the test compares the line with its newline.
const std::string kTail = ": base 'site', output 'a.c'\n";

// The paths in the rows are relative to the work folder, where the test has already put the site,
// outside.txt and an old a.c. Rows with status 1 expect a line from "catalogue:", rows with status
// 2 one from "datatools-run:".
std::vector<Refusal> refusals()
{
    const auto nothing = [](const Stage&) {};
    // Each row should have one reason to be refused. 'site/web/../../outside.txt' climbs from web
    // to site to the work folder and reaches a file that exists, so only the base can be at fault.
    // 'site/./web//app.js' reduces to web/app.js, the name already taken. 16384 is a power of two,
    // so only the limit of 8192 rules it out. The list with a NUL passes its length, 9, because a
    // plain literal would end at the NUL.
    return {
        {"a file outside the base",
         nothing,
         {"--base", "site", "catalogue", "a.c", "a", "site/index.html", "outside.txt"},
         1,
         "catalogue: the base folder 'site' does not hold the file 'outside.txt'" + kTail},
        {"a file reached through .. out of the base",
         nothing,
         {"--base", "site", "catalogue", "a.c", "a", "site/web/../../outside.txt"},
         1,
         "catalogue: the base folder 'site' does not hold the file 'site/web/../../outside.txt'" + kTail},
        {"the base folder itself",
         nothing,
         {"--base", "site", "catalogue", "a.c", "a", "site/web/.."},
         1,
         "catalogue: the base folder 'site' does not hold the file 'site/web/..'" + kTail},
        {"a folder whose name only begins as the base's",
         [](const Stage& s) { write_file(s.work / "site2", "x"); },
         {"--base", "site", "catalogue", "a.c", "a", "site2"},
         1,
         "catalogue: the base folder 'site' does not hold the file 'site2'" + kTail},
        {"two paths of one name",
         nothing,
         {"--base", "site", "catalogue", "a.c", "a", "site/web/app.js", "site/./web//app.js"},
         1,
         "catalogue: two files have the name \"web/app.js\" 'site/./web//app.js'" + kTail},
        {"a missing file",
         nothing,
         {"--base", "site", "catalogue", "a.c", "a", "site/none"},
         1,
         "catalogue: cannot read 'site/none'" + kTail},
        {"a folder as a file",
         nothing,
         {"--base", "site", "catalogue", "a.c", "a", "site/web"},
         1,
         "catalogue: cannot read 'site/web'" + kTail},
        {"a file that is also the output",
         nothing,
         {"--base", "site", "catalogue", "site/index.html", "a", "site/index.html"},
         1,
         "catalogue: the file 'site/index.html' is also the step's output 'site/index.html': base 'site', output "
         "'site/index.html'\n"},
        {"a missing list",
         nothing,
         {"--base", "site", "--list", "none.txt", "catalogue", "a.c", "a"},
         1,
         "catalogue: cannot read the list 'none.txt'" + kTail},
        {"a list that names a file outside the base",
         [](const Stage& s) { write_file(s.work / "l.txt", "site/index.html\r\nl.txt\r\n"); },
         {"--base", "site", "--list", "l.txt", "catalogue", "a.c", "a"},
         1,
         "catalogue: the base folder 'site' does not hold the file 'l.txt'" + kTail},
        {"a list holding a NUL",
         [](const Stage& s) { write_file(s.work / "l.txt", std::string("site/a\0b\n", 9)); },
         {"--base", "site", "--list", "l.txt", "catalogue", "a.c", "a"},
         1,
         "catalogue: the list holds a NUL byte, which no path has: 'l.txt'" + kTail},
        {"a list that is the header",
         nothing,
         {"--base", "site", "--header", "l.txt", "--list", "l.txt", "catalogue", "a.c", "a"},
         2,
         "datatools-run: --list and --header name one file, which a step would write over: 'l.txt' and 'l.txt'\n"},
        {"a NAME that is no C identifier",
         nothing,
         {"catalogue", "a.c", "web-assets"},
         2,
         "datatools-run: a catalogue needs NAME to be a C identifier, not 'web-assets'\n"},
        {"--read-only without the object route",
         nothing,
         {"--read-only", "catalogue", "a.c", "a"},
         2,
         "datatools-run: --read-only is for the object route, which needs the target's template: '--template'\n"},
        {"--base for another tool",
         nothing,
         {"--base", "site", "mkarray", "x", "a.c", "a"},
         2,
         "datatools-run: an option only for catalogue: '--base'\n"},
        {"an alignment past the largest",
         nothing,
         {"--align", "16384", "catalogue", "a.c", "a"},
         2,
         "datatools-run: --align takes a power of two from 1 to 8192, not '16384'\n"},
    };
}

// A refused step writes nothing and leaves every file, an old OUT included,
// as it was.
TEST_P(CatalogueRefusal, names_what_is_wrong_and_leaves_the_folder_as_it_was)
{
    const Refusal& c = GetParam();
    if (const std::string missing = programs_missing({"datatools-run"}); !missing.empty())
        return skip_or_fail_for_want_of(missing);
    const Stage stage;
    make_site(stage);
    // This file has to exist, or the rows naming it could be refused as unreadable rather than as
    // outside the base.
    write_file(stage.work / "outside.txt", "outside");
    // With old content in place, the snapshot shows an output that was emptied, replaced or
    // deleted as well as one newly written.
    write_file(stage.work / "a.c", "the old output");
    // Runs before the snapshot, so that the files a row adds count as part of the folder's earlier
    // state.
    c.prepare(stage);
    const auto before = files_below(stage.work);
    std::vector<std::string> arguments = c.arguments;
    // Asking for a header and a depfile lets the snapshot also prove that neither is left behind.
    // They go in front because options stand before the tool's name. Rows with status 2 keep their
    // exact arguments, one of which already gives --header.
    if (c.status == 1)
        arguments.insert(arguments.begin(), {"--header", "a.h", "--depfile", "a.d"});
    const ProgramRun run = stage.run(arguments);
    EXPECT_EQ(run.status, c.status);
    // Windows' error stream ends its lines with CR LF.
    std::string err = error_stream_apart_from_launcher(run.err);
    if (under_launcher())
        std::erase(err, '\r');
    // Without a newline, find gives npos, and npos + 1 wraps to 0: the left side is then empty and
    // cannot equal a row's line, which ends in a newline.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.line);
    EXPECT_EQ(files_below(stage.work), before);
}

INSTANTIATE_TEST_SUITE_P(DatatoolsRun, CatalogueRefusal, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a case
                             // name, and the names must differ. "--base for another tool" becomes
                             // "__base_for_another_tool", so two labels that differ only in
                             // punctuation would collide.
                             std::string name;
                             for (const char* at = info.param.label; *at != '\0'; ++at)
                                 name += std::isalnum(static_cast<unsigned char>(*at)) != 0 ? *at : '_';
                             return name;
                         });

// The catalogue's own bytes, and every file found by name with its size,
// bytes, hash and alignment; an absent name missed; a folder's files listed.
const char* const kReader = R"(#include <stdio.h>
#include <string.h>
#include "cat.h"
int main(int argc, char** argv)
{
    static const char* const names[] = {"index.html", "web/app.js", "web/empty", "web/deeper/data.bin"};
    datatools_file file;
    size_t i = 0, j = 0, below = 0;
    FILE* out = fopen(argv[1], "wb");
    if (argc != 3 || out == NULL || fwrite(cat, 1, sizeof cat, out) != sizeof cat)
        return 2;
    if ((unsigned long)(size_t)cat % 64 != 0 || datatools_count(cat) != 4 || datatools_find(cat, "web", &file))
        return 3;
    for (i = 0; i < 4; ++i) {
        if (!datatools_find(cat, names[i], &file) || (size_t)file.data % 64 != 0 || file.data[file.size] != 0)
            return 4;
        fprintf(out, "\n%s %lu ", file.name, (unsigned long)file.size);
        fwrite(file.data, 1, file.size, out);
        for (j = 0; j < 32; ++j)
            fprintf(out, "%02x", file.sha256[j]);
    }
    for (i = 0; i < datatools_count(cat); ++i) {
        datatools_at(cat, i, &file);
        below += strncmp(file.name, "web/", 4) == 0;
    }
    fprintf(out, "\n%lu", (unsigned long)below);
    return fclose(out) != 0;
}
)";

// Each file's hash as sha256sum gives it.
std::string sha256sum_of(const fs::path& file)
{
    // The sums file lands beside its input, inside the site, as in index.html.sum. The catalogue
    // takes only the files it is given, and the test calls this after both routes have run.
    const fs::path sums = file.parent_path() / (file.filename().string() + ".sum");
    // The single quotes carry spaces through the shell; a path that itself holds a single quote
    // would break the command.
    const std::string command = "sha256sum '" + file.string() + "' > '" + sums.string() + "'";
    // An empty hash leaves the expected text 64 digits short, so the comparison in the caller
    // fails.
    if (std::system(command.c_str()) != 0)
        return "";
    // The digest is the first 64 characters, 32 bytes in hex; the file's name follows it.
    return read_file(sums).substr(0, 64);
}

// Builds the same catalogue twice, as an object and as C text, links each with the same reader and
// compares what the two programs write. The result is then checked against kSite and sha256sum, so
// two routes that agree on a wrong answer still fail.
TEST(CatalogueRoutes, object_and_compiled_text_hold_the_same_bytes_in_any_list_order)
{
    if (const std::string missing = programs_missing({"datatools-run"}); !missing.empty())
        return skip_or_fail_for_want_of(missing);
    if (std::system("cc --version > /dev/null 2>&1 && sha256sum --version > /dev/null 2>&1") != 0)
        return skip_or_fail_for_want_of("no cc or sha256sum on this machine");
    const Stage stage;
    make_site(stage);
    write_file(stage.work / "template.c", read_file(DATATOOLS_TEMPLATE_SOURCE));
    write_file(stage.work / "reader.c", kReader);
    // The list in another order than the command line's, with a blank line and CR LF.
    write_file(stage.work / "list.txt", "site/web/deeper/data.bin\r\n\r\nsite/web/empty\nsite/web/app.js");
    // The shell starts in the test's own folder, so commands with relative paths first change to
    // the work folder; the && stops them if that fails.
    const std::string in_work = "cd '" + stage.work.string() + "' && ";
    // The object route takes this object as its template. -fno-lto makes it an ordinary object
    // even where the compiler is set to link-time optimisation by default.
    ASSERT_EQ(std::system((in_work + "cc -w -fno-lto -c template.c").c_str()), 0);
    // Both routes write a header called cat.h, so each needs its own folder, and the -I option
    // later picks the one the reader includes.
    fs::create_directories(stage.work / "by_object");
    fs::create_directories(stage.work / "by_text");

    const ProgramRun object =
        stage.run({"--header", "by_object/cat.h", "--depfile", "by_object/cat.d", "--template", "template.o",
                   "--read-only", "--align", "64", "--base", "site", "catalogue", "by_object/cat.o", "cat",
                   "site/index.html", "site/web/app.js", "site/web/empty", "site/web/deeper/data.bin"});
    ASSERT_EQ(object.status, 0) << object.err;
    // The same four files, one from the command line and three from the list, with the base
    // spelled "site/" and a path starting "./". The names and bytes must still match the object
    // route's. --read-only is absent because it belongs to the object route alone.
    const ProgramRun text =
        stage.run({"--header", "by_text/cat.h", "--depfile", "by_text/cat.d", "--align", "64", "--base", "site/",
                   "--list", "list.txt", "catalogue", "by_text/cat.c", "cat", "./site/index.html"});
    ASSERT_EQ(text.status, 0) << text.err;
    // Paths stand as they were given, not as catalogue names: the command line's first, then the
    // list's in its own order without the blank line and CRs, then the list itself.
    EXPECT_EQ(read_file(stage.work / "by_text/cat.d"),
              "by_text/cat.c: ./site/index.html \\\n site/web/deeper/data.bin \\\n site/web/empty \\\n "
              "site/web/app.js \\\n list.txt\n");

    const std::string include = " -I'" + std::string(DATATOOLS_CATALOGUE_INCLUDE) + "'";
    // The reader and the headers must compile as strict C99 without a warning, while the generated
    // cat.c is compiled with -w. The "x" only brings argc to the 3 the reader demands. Because &&
    // joins the steps, a reader that returns 2, 3 or 4 fails the assertion below.
    const std::string build =
        in_work + "cc -std=c99 -Wall -Wextra -Wpedantic -Werror" + include +
        " -Iby_object -o by_object/reader reader.c by_object/cat.o && by_object/reader by_object/read x && cc -w -c "
        "-o by_text/cat.o by_text/cat.c && cc -std=c99 -Wall -Wextra -Wpedantic -Werror" +
        include + " -Iby_text -o by_text/reader reader.c by_text/cat.o && by_text/reader by_text/read x";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    const std::string by_object = read_file(stage.work / "by_object/read");
    const std::string by_text = read_file(stage.work / "by_text/read");
    EXPECT_TRUE(same_bytes(by_object, by_text));
    // After the array, each file with its bytes and its hash, as sha256sum gives it.
    std::string finds;
    // The order is that of the reader's own names array, not the catalogue's. web/app.js gives a
    // newline, "web/app.js 15 console.log(1);" and then its hash; web/empty gives size 0 and no
    // bytes before the hash.
    for (const char* name : {"index.html", "web/app.js", "web/empty", "web/deeper/data.bin"})
        finds += "\n" + std::string(name) + " " + std::to_string(kSite.at(name).size()) + " " + kSite.at(name) +
                 sha256sum_of(stage.work / "site" / name);
    // The reader's count of names that begin with "web/": three of the four.
    finds += "\n3";
    // The offset below is a subtraction of unsigned sizes, which would wrap if the output were
    // shorter. It must be strictly longer, since the array's bytes come first.
    ASSERT_GT(by_object.size(), finds.size());
    // Only the end is compared, because the test does not know the array's length in advance.
    EXPECT_TRUE(same_bytes(finds, by_object.substr(by_object.size() - finds.size())));
}

}  // namespace
