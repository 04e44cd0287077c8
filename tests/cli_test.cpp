// End to end: the built programs run with real argument vectors and files;
// every case checks standard output bytes, an empty error stream, the exit
// status, and the files left behind. The same suite runs the Windows programs
// under Wine.
#include <grp.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/run_program.hpp"
#include "tests/support.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kSuccess = 1;
constexpr int kFailure = 0;

struct Tool {
    std::string name;
    std::string usage_before_path;  // UTF-8
    std::string usage_after_path;
    std::string description;
    std::vector<std::string> extra_arguments;  // what follows IN OUT in a working run
};

const Tool kMkarray{"mkarray",
                    "使い方:\n >",
                    " [入力ファイル名] [出力ファイル名] [変数名]\n",
                    "\n入力ファイルのデータをC言語のテキストデータにして出力ファイル名に書き込みます。\n",
                    {"data"}};
const Tool kResstamp{"resstamp",
                     "使い方:\n >",
                     " [入力ファイル] [出力ファイル] {type('  ')} {id(0)}\n",
                     "\n入力ファイルにQuorvaneリソースヘッダを付加し、出力ファイル名に書き込みます。\n",
                     {"AB", "5"}};

std::string program(const Tool& tool)
{
    return tool_program(tool.name);
}

RunOptions in_folder(const fs::path& folder)
{
    RunOptions options;
    options.working_folder = folder;
    return options;
}

// Every case runs the programs, so each skips on its own when they are missing.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const std::string missing = programs_missing({"mkarray", "resstamp"});
        if (!missing.empty())
            skip_or_fail_for_want_of(missing);
    }
};

template <typename Case>
class ProgramCaseTest : public ProgramTest, public ::testing::WithParamInterface<Case> {
};

// The program path the usage line must show: the file's canonical path, or
// under Wine the full Windows path, which the line itself gives and which is
// checked for its form (X:\...\mkarray.exe).
std::string expected_program_path(const std::string& name, const std::string& out)
{
    if (!under_launcher())
        return fs::canonical(tool_program(name)).string();
    const std::size_t start = out.find(" >");
    const std::size_t end = out.find(" [", start);
    if (start == std::string::npos || end == std::string::npos)
        return "(no path in the usage line)";
    const std::string shown = out.substr(start + 2, end - start - 2);
    const std::string ending = "\\" + name + ".exe";
    const bool windows_form =
        shown.size() > 3 + ending.size() && std::isalpha(static_cast<unsigned char>(shown[0])) != 0 &&
        shown.compare(1, 2, ":\\") == 0 && shown.compare(shown.size() - ending.size(), ending.size(), ending) == 0;
    return windows_form ? shown : "(a full Windows path ending in " + ending + ")";
}

std::string expected_usage(const Tool& tool, const std::string& program_path)
{
    return crlf(sjis(tool.usage_before_path) + program_path + sjis(tool.usage_after_path) + sjis(tool.description));
}

std::string message(const char* utf8_before_name, const std::string& name, const char* utf8_after_name)
{
    return crlf(sjis(utf8_before_name) + name + sjis(utf8_after_name));
}

std::string cannot_read(const std::string& name)
{
    return message(" ", name, " が読めない\n");
}
std::string cannot_write(const std::string& name)
{
    return message(" ", name, " に書き込めない\n");
}
std::string too_large()
{
    return sjis("元データサイズが大きすぎます。");
}

std::vector<std::string> arguments_for(const Tool& tool, const std::string& in, const std::string& out)
{
    std::vector<std::string> arguments{in, out};
    arguments.insert(arguments.end(), tool.extra_arguments.begin(), tool.extra_arguments.end());
    return arguments;
}

bool folder_is_empty(const fs::path& folder)
{
    return fs::is_empty(folder);
}

std::set<std::string> entries_of(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Arguments that hold Japanese text: their Shift_JIS bytes on POSIX; under
// Wine, running with code page 932, the UTF-8 form of the same characters,
// which reaches the program as those Shift_JIS bytes.
std::string argument_from_utf8(const std::string& utf8)
{
    return under_launcher() ? utf8 : sjis(utf8);
}

// Under Wine, Japanese arguments need the ja_JP.UTF-8 locale in the
// environment: without it Wine runs another code page.
void skip_unless_japanese_code_page()
{
    if (!under_launcher())
        return;
    const char* all = std::getenv("LC_ALL");
    locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
    const bool usable = japanese != nullptr && all != nullptr && std::string(all) == "ja_JP.UTF-8";
    if (japanese != nullptr)
        freelocale(japanese);
    if (!usable)
        skip_or_fail_for_want_of("Wine needs LC_ALL=ja_JP.UTF-8, a locale this machine has, for code page 932");
}

// ---- argument-count gate and the program path ------------------------------

struct GateCase {
    const Tool* tool;
    std::size_t argument_count;
};

void PrintTo(const GateCase& c, std::ostream* out)
{
    *out << c.tool->name << " with " << c.argument_count;
}

using ArgumentCountGate = ProgramCaseTest<GateCase>;

TEST_P(ArgumentCountGate, prints_usage_with_the_program_path_and_touches_no_file)
{
    const GateCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < c.argument_count; ++i)
        arguments.push_back("arg" + std::to_string(i));
    const ProgramRun run = run_program(program(*c.tool), arguments, in_folder(folder.path()));
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(error_stream_apart_from_launcher(run.err), "");
    EXPECT_TRUE(same_bytes(expected_usage(*c.tool, expected_program_path(c.tool->name, run.out)), run.out));
    EXPECT_TRUE(folder_is_empty(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Cli, ArgumentCountGate,
                         ::testing::Values(GateCase{&kMkarray, 0}, GateCase{&kMkarray, 1}, GateCase{&kMkarray, 2},
                                           GateCase{&kMkarray, 4}, GateCase{&kResstamp, 0}, GateCase{&kResstamp, 2},
                                           GateCase{&kResstamp, 3}, GateCase{&kResstamp, 5}),
                         [](const auto& info) {
                             return info.param.tool->name + "_with_" + std::to_string(info.param.argument_count) +
                                    "_arguments";
                         });

void PrintTo(const Tool* tool, std::ostream* out)
{
    *out << tool->name;
}

// What only a POSIX start of the program can show, and so is not made under a
// launcher: a search of PATH and an empty argument vector (Wine starts the
// program by its path, with its own vector), and the signals SIGXFSZ and
// SIGPIPE (Wine's own process meets them).
using PosixTool = ProgramCaseTest<const Tool*>;
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PosixTool);

INSTANTIATE_TEST_SUITE_P(Cli, PosixTool,
                         ::testing::ValuesIn(under_launcher() ? std::vector<const Tool*>{}
                                                              : std::vector<const Tool*>{&kMkarray, &kResstamp}),
                         [](const auto& info) { return info.param->name; });

TEST_P(PosixTool, shows_the_full_program_path_when_started_by_bare_name_through_path)
{
    const Tool& tool = *GetParam();
    const fs::path full_path = fs::canonical(program(tool));
    RunOptions options;
    options.command_word = full_path.filename().string();
    options.path_variable = "/nonexistent:" + full_path.parent_path().string();
    const ProgramRun run = run_program(program(tool), {}, options);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(same_bytes(expected_usage(tool, full_path.string()), run.out));
}

TEST_P(PosixTool, prints_usage_when_started_with_an_empty_argument_vector)
{
    const Tool& tool = *GetParam();
    RunOptions options;
    options.empty_argument_vector = true;
    const ProgramRun run = run_program(program(tool), {}, options);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(same_bytes(expected_usage(tool, expected_program_path(tool.name, run.out)), run.out));
}

// ---- failures of the frame ----------------------------------------------

struct FailureCase {
    const char* name;
    // Prepares the folder; returns the input and output arguments to pass.
    std::function<std::pair<std::string, std::string>(const fs::path& folder)> prepare;
    std::function<std::string(const std::string& in, const std::string& out)> expected_out;
    bool output_kept;                    // an existing output file named "out.bin" keeps "keep"
    const char* posix_only = nullptr;    // why the case cannot run under a launcher
    std::size_t piped_bytes = 0;         // the input comes through a pipe, this many bytes
    bool shift_jis_arguments = false;    // names hold Japanese text, or need code page 932 under Wine
    const char* windows_only = nullptr;  // why the case holds only under a launcher
    // A file, holding "keep", that a name the code page cannot carry would
    // reach as a look-alike: it stays as it is.
    const char* look_alike = nullptr;
};

const std::string kKeep = "keep";

std::pair<std::string, std::string> input_of(const fs::path& folder, std::size_t size)
{
    write_file(folder / "in.bin", counting_bytes(size));
    write_file(folder / "out.bin", kKeep);
    return {"in.bin", "out.bin"};
}

std::pair<std::string, std::string> missing_input(const fs::path& folder, const std::string& name)
{
    write_file(folder / "out.bin", kKeep);
    return {name, "out.bin"};
}

const FailureCase kFailures[] = {
    {.name = "missing_input",
     .prepare = [](const fs::path& folder) { return missing_input(folder, "missing.bin"); },
     .expected_out = [](const std::string& in, const std::string&) { return cannot_read(in); },
     .output_kept = true},
    {.name = "missing_input_named_in_shift_jis",
     .prepare = [](const fs::path& folder) { return missing_input(folder, argument_from_utf8("ソ表.bin")); },
     .expected_out = [](const std::string&, const std::string&) { return cannot_read(sjis("ソ表.bin")); },
     .output_kept = true,
     .shift_jis_arguments = true},
    {.name = "missing_input_named_with_bytes_outside_shift_jis_and_a_line_feed",
     .prepare = [](const fs::path& folder) { return missing_input(folder, "\x83\x5c\xff\n.bin"); },
     .expected_out =
         [](const std::string&, const std::string&) {
             return std::string(" \x83\x5c\xff\r\n.bin") + sjis(" が読めない") + "\r\n";
         },
     .output_kept = true,
     .posix_only = "0xFF and a line feed in a name do not survive Wine's code page conversion"},
    // Code page 932 lacks é: the runtime hands the program "cafe.bin" for "café.bin".
    {.name = "input_the_code_page_cannot_carry_beside_its_look_alike",
     .prepare =
         [](const fs::path& folder) {
             write_file(folder / "cafe.bin", kKeep);
             write_file(folder / "out.bin", kKeep);
             return std::pair<std::string, std::string>{"café.bin", "out.bin"};
         },
     .expected_out = [](const std::string& in,
                        const std::string&) { return cannot_read(under_launcher() ? "cafe.bin" : in); },
     .output_kept = true,
     .shift_jis_arguments = true,
     .look_alike = "cafe.bin"},
    {.name = "output_the_code_page_cannot_carry_beside_its_look_alike",
     .prepare =
         [](const fs::path& folder) {
             write_file(folder / "in.bin", "abc");
             write_file(folder / "cafe.c", kKeep);
             return std::pair<std::string, std::string>{"in.bin", "café.c"};
         },
     .expected_out = [](const std::string&, const std::string&) { return cannot_write("cafe.c"); },
     .output_kept = false,
     .shift_jis_arguments = true,
     .windows_only = "only Windows gives a program its arguments in a code page that lacks characters",
     .look_alike = "cafe.c"},
    {.name = "directory_as_input",
     .prepare =
         [](const fs::path& folder) {
             fs::create_directory(folder / "folder");
             write_file(folder / "out.bin", kKeep);
             return std::pair<std::string, std::string>{"folder", "out.bin"};
         },
     .expected_out = [](const std::string& in, const std::string&) { return cannot_read(in); },
     .output_kept = true},
    {.name = "input_of_65536_bytes",
     .prepare = [](const fs::path& folder) { return input_of(folder, 65536); },
     .expected_out = [](const std::string&, const std::string&) { return too_large(); },
     .output_kept = true},
    {.name = "input_of_200000_bytes",
     .prepare = [](const fs::path& folder) { return input_of(folder, 200000); },
     .expected_out = [](const std::string&, const std::string&) { return too_large(); },
     .output_kept = true},
    {.name = "pipe_of_65536_bytes_in_small_pieces",
     .prepare = [](const fs::path& folder) { return missing_input(folder, "/dev/stdin"); },
     .expected_out = [](const std::string&, const std::string&) { return too_large(); },
     .output_kept = true,
     .posix_only = "/dev/stdin is a POSIX name",
     .piped_bytes = 65536},
    {.name = "output_in_a_missing_folder",
     .prepare =
         [](const fs::path& folder) {
             write_file(folder / "in.bin", "abc");
             return std::pair<std::string, std::string>{"in.bin", "no/such/out.bin"};
         },
     .expected_out = [](const std::string&, const std::string& out) { return cannot_write(out); },
     .output_kept = false},
    {.name = "output_in_a_missing_folder_named_in_shift_jis",
     .prepare =
         [](const fs::path& folder) {
             write_file(folder / "in.bin", "abc");
             return std::pair<std::string, std::string>{"in.bin", argument_from_utf8("無い/ソ.bin")};
         },
     .expected_out = [](const std::string&, const std::string&) { return cannot_write(sjis("無い/ソ.bin")); },
     .output_kept = false,
     .shift_jis_arguments = true},
    {.name = "output_that_is_a_directory",
     .prepare =
         [](const fs::path& folder) {
             write_file(folder / "in.bin", "abc");
             fs::create_directory(folder / "taken");
             return std::pair<std::string, std::string>{"in.bin", "taken"};
         },
     .expected_out = [](const std::string&, const std::string& out) { return cannot_write(out); },
     .output_kept = false},
    {.name = "output_on_a_full_device",
     .prepare =
         [](const fs::path& folder) {
             write_file(folder / "in.bin", counting_bytes(65535));
             return std::pair<std::string, std::string>{"in.bin", "/dev/full"};
         },
     .expected_out = [](const std::string&, const std::string& out) { return cannot_write(out); },
     .output_kept = false,
     .posix_only = "/dev/full is a POSIX device"},
    {.name = "read_only_file_as_input_and_output",
     .prepare =
         [](const fs::path& folder) {
             write_file(folder / "out.bin", kKeep);
             // Readable by all, so that nobody (who runs it when the test is root) may read it.
             fs::permissions(folder / "out.bin",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return std::pair<std::string, std::string>{"out.bin", "out.bin"};
         },
     .expected_out = [](const std::string&, const std::string& out) { return cannot_write(out); },
     .output_kept = true,
     .posix_only = "a read-only mode bit is POSIX's; root ignores it, so root runs the case as nobody"},
};

struct ToolFailure {
    const Tool* tool;
    const FailureCase* failure;
};

std::vector<ToolFailure> all_tool_failures()
{
    std::vector<ToolFailure> cases;
    for (const Tool* tool : {&kMkarray, &kResstamp})
        for (const FailureCase& failure : kFailures) {
            if (under_launcher() ? failure.posix_only == nullptr : failure.windows_only == nullptr)
                cases.push_back({tool, &failure});
        }
    return cases;
}

void PrintTo(const ToolFailure& c, std::ostream* out)
{
    *out << c.tool->name << " " << c.failure->name;
}

using Failure = ProgramCaseTest<ToolFailure>;

TEST_P(Failure, prints_one_message_and_ends_with_status_0)
{
    const auto& [tool, failure] = GetParam();
    if (failure->shift_jis_arguments)
        skip_unless_japanese_code_page();
    if (IsSkipped() || HasFatalFailure())
        return;
    ScratchFolder folder;
    const auto [in, out] = failure->prepare(folder.path());
    RunOptions options = in_folder(folder.path());
    if (in == out && geteuid() == 0) {
        // Root may write a read-only file; nobody may not, as any other user.
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
        options.as_nobody = true;
    }
    if (failure->piped_bytes > 0) {
        options.standard_input = counting_bytes(failure->piped_bytes);
        options.piece_size = 1000;
    }
    const std::set<std::string> files_before = entries_of(folder.path());
    const ProgramRun run = run_program(program(*tool), arguments_for(*tool, in, out), options);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(error_stream_apart_from_launcher(run.err), "");
    EXPECT_TRUE(same_bytes(failure->expected_out(in, out), run.out));
    EXPECT_EQ(entries_of(folder.path()), files_before);
    if (failure->output_kept) {
        EXPECT_EQ(read_file(folder / "out.bin"), kKeep);
    }
    if (failure->look_alike != nullptr) {
        EXPECT_EQ(read_file(folder / failure->look_alike), kKeep);
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, Failure, ::testing::ValuesIn(all_tool_failures()),
                         [](const auto& info) { return info.param.tool->name + "_" + info.param.failure->name; });

// ---- a failing write is an ordinary failure, never a signal ----------------

TEST_P(PosixTool, a_file_size_limit_gives_cannot_write_and_status_0_leaving_the_partial_output)
{
    const Tool& tool = *GetParam();
    ScratchFolder folder;
    write_file(folder / "in.bin", counting_bytes(10000));
    RunOptions options = in_folder(folder.path());
    options.file_size_limit = 1024;
    const ProgramRun run = run_program(program(tool), arguments_for(tool, "in.bin", "out.bin"), options);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(same_bytes(cannot_write("out.bin"), run.out));
    EXPECT_LE(fs::file_size(folder / "out.bin"), 1024U);
}

TEST_P(PosixTool, a_standard_output_without_reader_changes_no_status)
{
    const Tool& tool = *GetParam();
    ScratchFolder folder;
    RunOptions options = in_folder(folder.path());
    options.standard_output_reader_gone = true;
    const ProgramRun failed = run_program(program(tool), arguments_for(tool, "missing.bin", "out.bin"), options);
    EXPECT_EQ(failed.status, kFailure);
    EXPECT_EQ(failed.err, "");
    const ProgramRun usage = run_program(program(tool), {}, options);
    EXPECT_EQ(usage.status, kFailure);

    write_file(folder / "in.bin", "\x01");
    const ProgramRun worked = run_program(program(tool), arguments_for(tool, "in.bin", "out.bin"), options);
    EXPECT_EQ(worked.status, kSuccess);
    EXPECT_EQ(worked.err, "");
    EXPECT_TRUE(fs::exists(folder / "out.bin"));
}

// ---- the same file as input and output -------------------------------------

// How the output argument names the input file.
enum class SameFile { same_name, symbolic_link, hard_link, long_name };

// Makes the output's name for in.bin in folder and returns it.
std::string name_output_for_input(const fs::path& folder, SameFile how)
{
    switch (how) {
    case SameFile::same_name:
        return "in.bin";
    case SameFile::symbolic_link:
        fs::create_symlink("in.bin", folder / "link.bin");
        return "link.bin";
    case SameFile::hard_link:
        fs::create_hard_link(folder / "in.bin", folder / "hard.bin");
        return "hard.bin";
    case SameFile::long_name:
        break;
    }
    return "";
}

constexpr fs::perms kInputMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// ---- working runs ----------------------------------------------------------

// The text mkarray must write for these bytes, built from the format's rules.
std::string c_array(const std::string& name, const std::string& data)
{
    std::string text = "char " + crlf(name) + "[" + std::to_string(data.size()) + "]={";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0)
            text += i % 16 == 0 ? ",\r\n\t" : ",";
        char field[8];
        (void)std::snprintf(field, sizeof field, "%3u", static_cast<unsigned>(static_cast<unsigned char>(data[i])));
        text += field;
    }
    return text + "};\r\n";
}

const std::string kBytes65535 = counting_bytes(65535);
const std::string kStampedThree("\x46\x52\x41\x42\x01\x00\x05\x00\x01\x02\x03", 11);

// Where the input comes from and where the output goes.
enum class Setup {
    separate_files,
    output_is_input,
    output_links_to_input,
    output_hard_links_input,
    input_through_pipe
};

struct WorkingRun {
    const char* name;
    const Tool* tool;
    std::string input;               // the bytes of the input file, or of the pipe
    std::vector<std::string> extra;  // the arguments after IN and OUT
    std::string expected;            // the output file's bytes afterwards
    Setup setup = Setup::separate_files;
    bool shift_jis_arguments = false;  // extra arguments are Japanese text, given in UTF-8 here
    const char* posix_only = nullptr;  // why the row cannot run under a launcher
    bool code_page_932 = false;        // an extra argument holds a character code page 932 lacks
};

const WorkingRun kWorkingRuns[] = {
    {.name = "mkarray_line_feed_bytes_stay_values",
     .tool = &kMkarray,
     .input = std::string("\x0d\x0a\x1a", 3),
     .extra = {"data"},
     .expected = "char data[3]={ 13, 10, 26};\r\n"},
    {.name = "mkarray_65535_bytes",
     .tool = &kMkarray,
     .input = kBytes65535,
     .extra = {"data"},
     .expected = c_array("data", kBytes65535)},
    {.name = "mkarray_empty_input",
     .tool = &kMkarray,
     .input = "",
     .extra = {"data"},
     .expected = "char data[0]={};\r\n"},
    {.name = "mkarray_name_with_blanks_quotes_wildcards_and_backslash",
     .tool = &kMkarray,
     .input = "\x01",
     .extra = {"a b\t*?\"c\\"},
     .expected = "char a b\t*?\"c\\[1]={  1};\r\n"},
    {.name = "mkarray_name_in_shift_jis",
     .tool = &kMkarray,
     .input = "\x01",
     .extra = {"ソ表"},
     .expected = "char " + sjis("ソ表") + "[1]={  1};\r\n",
     .shift_jis_arguments = true},
    // Only IN and OUT must be exact; the name goes as the runtime gives it
    // ("name" under code page 932).
    {.name = "mkarray_name_the_code_page_cannot_carry",
     .tool = &kMkarray,
     .input = "\x01",
     .extra = {"nämé"},
     .expected = under_launcher() ? "char name[1]={  1};\r\n" : "char nämé[1]={  1};\r\n",
     .code_page_932 = true},
    {.name = "mkarray_name_with_bytes_outside_shift_jis_and_a_line_feed",
     .tool = &kMkarray,
     .input = "\x01",
     .extra = {"\x83\x5c\xff\nz"},
     .expected = "char \x83\x5c\xff\r\nz[1]={  1};\r\n",
     .posix_only = "0xFF and a line feed in an argument do not survive Wine's code page conversion"},
    {.name = "mkarray_same_file",
     .tool = &kMkarray,
     .input = "\x01\x02\x03",
     .extra = {"data"},
     .expected = "char data[3]={  1,  2,  3};\r\n",
     .setup = Setup::output_is_input},
    {.name = "mkarray_output_a_symbolic_link_to_the_input",
     .tool = &kMkarray,
     .input = "\x01\x02\x03",
     .extra = {"data"},
     .expected = "char data[3]={  1,  2,  3};\r\n",
     .setup = Setup::output_links_to_input,
     .posix_only = "POSIX links are not Windows links"},
    {.name = "mkarray_output_a_hard_link_to_the_input",
     .tool = &kMkarray,
     .input = "\x01\x02\x03",
     .extra = {"data"},
     .expected = "char data[3]={  1,  2,  3};\r\n",
     .setup = Setup::output_hard_links_input,
     .posix_only = "POSIX links are not Windows links"},
    {.name = "mkarray_pipe_of_65535_bytes_in_small_pieces",
     .tool = &kMkarray,
     .input = kBytes65535,
     .extra = {"data"},
     .expected = c_array("data", kBytes65535),
     .setup = Setup::input_through_pipe,
     .posix_only = "/dev/stdin is a POSIX name"},
    {.name = "resstamp_worked_example",
     .tool = &kResstamp,
     .input = "\x01\x02\x03",
     .extra = {"AB", "5"},
     .expected = kStampedThree},
    {.name = "resstamp_65535_bytes_one_letter_type_id_minus_one",
     .tool = &kResstamp,
     .input = kBytes65535,
     .extra = {"Z", "-1"},
     .expected = std::string("\x46\x52\x5A\x00\x01\x10\xFF\xFF", 8) + kBytes65535},
    {.name = "resstamp_type_in_shift_jis",
     .tool = &kResstamp,
     .input = "\x01",
     .extra = {"ソ", "7"},
     .expected = std::string("FR\x83\x5c\x01\x00\x07\x00\x01", 9),
     .shift_jis_arguments = true},
    {.name = "resstamp_type_with_a_line_feed_and_0xff",
     .tool = &kResstamp,
     .input = "\x01",
     .extra = {"\n\xff", "7"},
     .expected = std::string("FR\n\xff\x01\x00\x07\x00\x01", 9),
     .posix_only = "0xFF and a line feed in an argument do not survive Wine's code page conversion"},
    {.name = "resstamp_same_file",
     .tool = &kResstamp,
     .input = "\x01\x02\x03",
     .extra = {"AB", "5"},
     .expected = kStampedThree,
     .setup = Setup::output_is_input},
    {.name = "resstamp_output_a_symbolic_link_to_the_input",
     .tool = &kResstamp,
     .input = "\x01\x02\x03",
     .extra = {"AB", "5"},
     .expected = kStampedThree,
     .setup = Setup::output_links_to_input,
     .posix_only = "POSIX links are not Windows links"},
    {.name = "resstamp_output_a_hard_link_to_the_input",
     .tool = &kResstamp,
     .input = "\x01\x02\x03",
     .extra = {"AB", "5"},
     .expected = kStampedThree,
     .setup = Setup::output_hard_links_input,
     .posix_only = "POSIX links are not Windows links"},
    {.name = "resstamp_pipe_of_65535_bytes_in_small_pieces",
     .tool = &kResstamp,
     .input = kBytes65535,
     .extra = {"AB", "5"},
     .expected = std::string("\x46\x52\x41\x42\x01\x10\x05\x00", 8) + kBytes65535,
     .setup = Setup::input_through_pipe,
     .posix_only = "/dev/stdin is a POSIX name"},
};

void PrintTo(const WorkingRun& row, std::ostream* out)
{
    *out << row.name;
}

using Working = ProgramCaseTest<WorkingRun>;

// One checker for every working run: status 1, nothing on either stream, the
// output's exact bytes, and no file left but the output (for the same file,
// the input's mode kept and a link still a link).
TEST_P(Working, ends_with_status_1_prints_nothing_and_writes_exactly_the_output)
{
    const WorkingRun& row = GetParam();
    if (row.shift_jis_arguments || row.code_page_932)
        skip_unless_japanese_code_page();
    if (IsSkipped() || HasFatalFailure())
        return;
    ScratchFolder folder;
    RunOptions options = in_folder(folder.path());
    std::string in = "in.bin";
    std::string out = "out.bin";
    if (row.setup == Setup::input_through_pipe) {
        in = "/dev/stdin";
        options.standard_input = row.input;
        options.piece_size = 1000;
    } else {
        write_file(folder / "in.bin", row.input);
        fs::permissions(folder / "in.bin", kInputMode);
    }
    switch (row.setup) {
    case Setup::output_is_input:
        out = name_output_for_input(folder.path(), SameFile::same_name);
        break;
    case Setup::output_links_to_input:
        out = name_output_for_input(folder.path(), SameFile::symbolic_link);
        break;
    case Setup::output_hard_links_input:
        out = name_output_for_input(folder.path(), SameFile::hard_link);
        break;
    default:
        break;
    }
    std::set<std::string> entries_expected = entries_of(folder.path());
    entries_expected.insert(out);

    std::vector<std::string> arguments{in, out};
    for (const std::string& argument : row.extra)
        arguments.push_back(row.shift_jis_arguments ? argument_from_utf8(argument) : argument);
    const ProgramRun run = run_program(program(*row.tool), arguments, options);

    EXPECT_EQ(run.status, kSuccess);
    EXPECT_TRUE(same_bytes("", run.out));
    EXPECT_EQ(error_stream_apart_from_launcher(run.err), "");
    EXPECT_TRUE(same_bytes(row.expected, read_file(folder / out)));
    EXPECT_EQ(entries_of(folder.path()), entries_expected);
    // Mode bits are POSIX's; Wine shows Windows attributes through them.
    if (!under_launcher() && (row.setup == Setup::output_is_input || row.setup == Setup::output_links_to_input)) {
        EXPECT_EQ(fs::status(folder / out).permissions(), kInputMode);
    }
    if (row.setup == Setup::output_links_to_input) {
        EXPECT_TRUE(fs::is_symlink(folder / out));
        EXPECT_TRUE(same_bytes(row.expected, read_file(folder / "in.bin")));
    }
    if (row.setup == Setup::output_hard_links_input) {
        // One file rewritten in place: every name shows the new contents.
        EXPECT_EQ(fs::status(folder / out).permissions(), kInputMode);
        EXPECT_TRUE(same_bytes(row.expected, read_file(folder / "in.bin")));
    }
}

// The rows that can run here: under a launcher, not those that are POSIX's only.
std::vector<WorkingRun> working_runs_for_this_platform()
{
    std::vector<WorkingRun> rows;
    for (const WorkingRun& row : kWorkingRuns) {
        if (row.posix_only == nullptr || !under_launcher())
            rows.push_back(row);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Cli, Working, ::testing::ValuesIn(working_runs_for_this_platform()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the input rewritten in place --------------------------------------------

// The output is the input file: it is rewritten in place and keeps its
// identity (inode, owner, group, mode, extended attributes, every name),
// in any folder and at any name length; a failed write puts its bytes back.
enum class Folder {
    own,     // the user's own folder
    locked,  // a folder the user cannot write (0755, root's), the file the user's
    sticky,  // a sticky folder open to all (1777, root's), the file root's and writable by all
};

struct InPlaceCase {
    const char* name;
    SameFile how;
    Folder folder = Folder::own;
    bool owned_by_nobody = false;  // run as root on a file of nobody's
    bool extended_attribute = false;
    bool fails = false;  // a file-size limit below the output's size
    const char* posix_only = nullptr;
};

struct InPlaceRow {
    const Tool* tool;
    InPlaceCase c;
};

void PrintTo(const InPlaceRow& row, std::ostream* out)
{
    *out << row.tool->name << " " << row.c.name;
}

const char* const kLinksArePosix = "POSIX links are not Windows links";
const char* const kUsersArePosix = "POSIX users, folder modes and extended attributes";

const InPlaceCase kInPlaceCases[] = {
    {.name = "same_name_fails", .how = SameFile::same_name, .fails = true},
    {.name = "long_name_fails", .how = SameFile::long_name, .fails = true},
    {.name = "symbolic_link_fails", .how = SameFile::symbolic_link, .fails = true, .posix_only = kLinksArePosix},
    {.name = "hard_link_fails", .how = SameFile::hard_link, .fails = true, .posix_only = kLinksArePosix},
    {.name = "hard_link_works", .how = SameFile::hard_link, .posix_only = kLinksArePosix},
    {.name = "locked_folder_works", .how = SameFile::same_name, .folder = Folder::locked, .posix_only = kUsersArePosix},
    {.name = "locked_folder_long_name_fails",
     .how = SameFile::long_name,
     .folder = Folder::locked,
     .fails = true,
     .posix_only = kUsersArePosix},
    {.name = "sticky_folder_works", .how = SameFile::same_name, .folder = Folder::sticky, .posix_only = kUsersArePosix},
    {.name = "owner_and_group_kept", .how = SameFile::same_name, .owned_by_nobody = true, .posix_only = kUsersArePosix},
    {.name = "extended_attribute_kept",
     .how = SameFile::same_name,
     .extended_attribute = true,
     .posix_only = kUsersArePosix},
};

std::vector<InPlaceRow> all_in_place_rows()
{
    std::vector<InPlaceRow> rows;
    for (const Tool* tool : {&kMkarray, &kResstamp}) {
        for (const InPlaceCase& c : kInPlaceCases) {
            if (c.posix_only == nullptr || !under_launcher())
                rows.push_back({tool, c});
        }
    }
    return rows;
}

using InPlace = ProgramCaseTest<InPlaceRow>;

// What resstamp writes for data with type AB and identifier 5.
std::string stamped(const std::string& data)
{
    const std::size_t paragraphs = (data.size() + 23) >> 4;
    std::string header = "FRAB";
    header += static_cast<char>(paragraphs & 0xFF);
    header += static_cast<char>(paragraphs >> 8);
    header += std::string("\x05\x00", 2);
    return header + data;
}

// What a file rewritten in place must keep: its inode, owner, mode and links,
// and an extended attribute.
struct FileMetadata {
    struct stat status;
    std::string attribute;
};

FileMetadata metadata_of(const fs::path& path)
{
    FileMetadata metadata{};
    (void)stat(path.c_str(), &metadata.status);
    char value[64];
    const ssize_t size = getxattr(path.c_str(), "user.datatools", value, sizeof value);
    if (size > 0)
        metadata.attribute.assign(value, static_cast<std::size_t>(size));
    return metadata;
}

TEST_P(InPlace, keeps_the_files_identity_and_puts_its_bytes_back_on_failure)
{
    const auto& [tool, c] = GetParam();
    const bool needs_root = c.folder != Folder::own || c.owned_by_nobody;
    if (needs_root && geteuid() != 0)
        GTEST_SKIP() << "only root can hand files to nobody and run the program as nobody";
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (needs_root && (nobody == nullptr || nogroup == nullptr))
        GTEST_SKIP() << "no user nobody or group nogroup";

    ScratchFolder scratch;
    const fs::path folder = scratch / "folder";
    fs::create_directories(folder);
    const std::string data = counting_bytes(16000);
    const std::string input_name = c.how == SameFile::long_name ? std::string(250, 'a') : "in.bin";
    write_file(folder / input_name, data);
    fs::permissions(folder / input_name, kInputMode);
    std::string out = c.how == SameFile::long_name ? input_name : name_output_for_input(folder, c.how);

    RunOptions options = in_folder(folder);
    if (needs_root) {
        // nobody must reach the folder through the scratch folder (mkdtemp makes it 0700).
        fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        options.as_nobody = c.folder != Folder::own;
        if (c.folder == Folder::locked || c.owned_by_nobody) {
            ASSERT_EQ(chown((folder / input_name).c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
        }
        if (c.folder == Folder::locked)
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        if (c.folder == Folder::sticky) {
            fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
            fs::permissions(folder / input_name,
                            fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
        }
    }
    if (c.extended_attribute && setxattr((folder / input_name).c_str(), "user.datatools", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    if (c.fails) {
        options.file_size_limit = 16000;  // below the output of either tool
        // Wine's own process meets the signal; the Windows program sees the failed write.
        options.file_size_signal_ignored = under_launcher();
    }
    const FileMetadata before = metadata_of(folder / input_name);
    const std::set<std::string> entries_before = entries_of(folder);

    const ProgramRun run = run_program(program(*tool), arguments_for(*tool, input_name, out), options);

    const std::string expected = c.fails ? data : tool == &kMkarray ? c_array("data", data) : stamped(data);
    EXPECT_EQ(run.status, c.fails ? kFailure : kSuccess);
    EXPECT_EQ(error_stream_apart_from_launcher(run.err), "");
    EXPECT_TRUE(same_bytes(c.fails ? cannot_write(out) : "", run.out));
    EXPECT_EQ(entries_of(folder), entries_before);
    for (const std::string& name : entries_before) {
        if (!fs::is_symlink(folder / name)) {
            EXPECT_TRUE(same_bytes(expected, read_file(folder / name))) << name;
        }
    }
    if (!under_launcher()) {
        const FileMetadata after = metadata_of(folder / input_name);
        EXPECT_EQ(after.status.st_ino, before.status.st_ino);
        EXPECT_EQ(after.status.st_mode, before.status.st_mode);
        EXPECT_EQ(after.status.st_uid, before.status.st_uid);
        EXPECT_EQ(after.status.st_gid, before.status.st_gid);
        EXPECT_EQ(after.status.st_nlink, before.status.st_nlink);
        EXPECT_EQ(after.attribute, before.attribute);
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, InPlace, ::testing::ValuesIn(all_in_place_rows()),
                         [](const auto& info) { return info.param.tool->name + "_" + info.param.c.name; });

// ---- the C compiler reads it back -------------------------------------------

// The C compiler is mkarray's real client: what it compiles must be the input.
// GCC and Clang in their default modes, as the README promises, the empty
// array (char NAME[0]={};) included.
struct CompileBackCase {
    const char* compiler;
    std::size_t size;
};

void PrintTo(const CompileBackCase& c, std::ostream* out)
{
    *out << c.compiler << " " << c.size;
}

using CompileBack = ProgramCaseTest<CompileBackCase>;

TEST_P(CompileBack, mkarray_output_compiles_back_to_the_input_bytes)
{
    const CompileBackCase& c = GetParam();
    if (std::system((std::string(c.compiler) + " --version > /dev/null 2>&1").c_str()) != 0)
        skip_or_fail_for_want_of(std::string("no ") + c.compiler + " on this machine");
    if (IsSkipped() || HasFatalFailure())
        return;
    ScratchFolder folder;
    std::string data = counting_bytes(c.size);
    for (char& byte : data)
        byte = static_cast<char>(byte * 37 + 11);
    write_file(folder / "in.bin", data);
    const ProgramRun run = run_program(program(kMkarray), {"in.bin", "array.h", "payload"}, in_folder(folder.path()));
    ASSERT_EQ(run.status, kSuccess);
    write_file(folder / "dump.c",
               "#include <stdio.h>\n#include \"array.h\"\n"
               "int main(void) { fwrite(payload, 1, sizeof payload, stdout); return 0; }\n");
    const std::string build = "cd '" + folder.path().string() + "' && " + c.compiler +
                              " -o dump dump.c 2> warnings.txt && ./dump > dumped.bin";
    ASSERT_EQ(std::system(build.c_str()), 0) << read_file(folder / "warnings.txt");
    EXPECT_TRUE(same_bytes(data, read_file(folder / "dumped.bin")));
}

INSTANTIATE_TEST_SUITE_P(Cli, CompileBack,
                         ::testing::Values(CompileBackCase{"gcc", 1000}, CompileBackCase{"gcc", 0},
                                           CompileBackCase{"clang", 1000}, CompileBackCase{"clang", 0}),
                         [](const auto& info) {
                             return std::string(info.param.compiler) + "_" + std::to_string(info.param.size) + "_bytes";
                         });

}  // namespace
