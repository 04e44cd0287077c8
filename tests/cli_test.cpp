// End to end: the built programs run with real argument vectors and files;
// every case checks standard output bytes, an empty error stream, the exit
// status, and the files left behind.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "support.hpp"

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

bool under_launcher()
{
    return !tool_launcher().empty();
}

// Skips the whole suite, with the reason, when what it runs is not there.
class ProgramsPresent : public ::testing::Environment {
  public:
    void SetUp() override
    {
        const std::string launcher = tool_launcher();
        if (under_launcher() && (launcher.find("NOTFOUND") != std::string::npos || !fs::exists(launcher)))
            GTEST_SKIP() << "the launcher '" << launcher << "' is not installed";
        for (const char* name : {"mkarray", "resstamp"}) {
            if (!fs::exists(tool_program(name)))
                GTEST_SKIP() << tool_program(name) << " is not built";
        }
    }
};

const auto* const kProgramsPresent = ::testing::AddGlobalTestEnvironment(new ProgramsPresent);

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

// ---- argument-count gate and the program path ------------------------------

struct GateCase {
    const Tool* tool;
    std::size_t argument_count;
};

void PrintTo(const GateCase& c, std::ostream* out)
{
    *out << c.tool->name << " with " << c.argument_count;
}

class ArgumentCountGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(ArgumentCountGate, prints_usage_with_the_program_path_and_touches_no_file)
{
    const GateCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < c.argument_count; ++i)
        arguments.push_back("arg" + std::to_string(i));
    const ProgramRun run = run_program(program(*c.tool), arguments, in_folder(folder.path()));
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(run.err, "");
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

class EachTool : public ::testing::TestWithParam<const Tool*> {};

INSTANTIATE_TEST_SUITE_P(Cli, EachTool, ::testing::Values(&kMkarray, &kResstamp),
                         [](const auto& info) { return info.param->name; });

TEST_P(EachTool, shows_the_full_program_path_when_started_by_bare_name_through_path)
{
    if (under_launcher())
        GTEST_SKIP() << "a launcher starts the program by its path";
    const Tool& tool = *GetParam();
    const fs::path full_path = fs::canonical(program(tool));
    RunOptions options;
    options.command_word = full_path.filename().string();
    options.path_variable = "/nonexistent:" + full_path.parent_path().string();
    const ProgramRun run = run_program(program(tool), {}, options);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_TRUE(same_bytes(expected_usage(tool, full_path.string()), run.out));
}

TEST_P(EachTool, prints_usage_when_started_with_an_empty_argument_vector)
{
    if (under_launcher())
        GTEST_SKIP() << "a launcher cannot start a program with an empty argument vector";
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
    // Prepares the folder; returns the input and output names to pass.
    std::function<std::pair<std::string, std::string>(const fs::path& folder)> prepare;
    std::function<std::string(const std::string& in, const std::string& out)> expected_out;
    bool output_kept;  // an existing output file named "out.bin" keeps "keep"
    bool posix_only;
};

const std::string kKeep = "keep";

std::pair<std::string, std::string> input_of(const fs::path& folder, std::size_t size)
{
    write_file(folder / "in.bin", counting_bytes(size));
    write_file(folder / "out.bin", kKeep);
    return {"in.bin", "out.bin"};
}

const FailureCase kFailures[] = {
    {"missing_input",
     [](const fs::path& folder) {
         write_file(folder / "out.bin", kKeep);
         return std::pair<std::string, std::string>{"missing.bin", "out.bin"};
     },
     [](const std::string& in, const std::string&) { return cannot_read(in); }, true, false},
    {"missing_input_named_with_shift_jis_and_a_line_feed",
     [](const fs::path& folder) {
         write_file(folder / "out.bin", kKeep);
         return std::pair<std::string, std::string>{"\x83\x5c\xff\n.bin", "out.bin"};
     },
     [](const std::string&, const std::string&) {
         return std::string(" \x83\x5c\xff\r\n.bin") + sjis(" が読めない") + "\r\n";
     },
     true, true},
    {"directory_as_input",
     [](const fs::path& folder) {
         fs::create_directory(folder / "folder");
         write_file(folder / "out.bin", kKeep);
         return std::pair<std::string, std::string>{"folder", "out.bin"};
     },
     [](const std::string& in, const std::string&) { return cannot_read(in); }, true, false},
    {"input_of_65536_bytes", [](const fs::path& folder) { return input_of(folder, 65536); },
     [](const std::string&, const std::string&) { return too_large(); }, true, false},
    {"input_of_200000_bytes", [](const fs::path& folder) { return input_of(folder, 200000); },
     [](const std::string&, const std::string&) { return too_large(); }, true, false},
    {"output_in_a_missing_folder",
     [](const fs::path& folder) {
         write_file(folder / "in.bin", "abc");
         return std::pair<std::string, std::string>{"in.bin", "no/such/out.bin"};
     },
     [](const std::string&, const std::string& out) { return cannot_write(out); }, false, false},
    {"output_that_is_a_directory",
     [](const fs::path& folder) {
         write_file(folder / "in.bin", "abc");
         fs::create_directory(folder / "taken");
         return std::pair<std::string, std::string>{"in.bin", "taken"};
     },
     [](const std::string&, const std::string& out) { return cannot_write(out); }, false, false},
    {"output_on_a_full_device",
     [](const fs::path& folder) {
         write_file(folder / "in.bin", counting_bytes(65535));
         return std::pair<std::string, std::string>{"in.bin", "/dev/full"};
     },
     [](const std::string&, const std::string& out) { return cannot_write(out); }, false, true},
};

struct ToolFailure {
    const Tool* tool;
    const FailureCase* failure;
};

std::vector<ToolFailure> all_tool_failures()
{
    std::vector<ToolFailure> cases;
    for (const Tool* tool : {&kMkarray, &kResstamp})
        for (const FailureCase& failure : kFailures)
            cases.push_back({tool, &failure});
    return cases;
}

void PrintTo(const ToolFailure& c, std::ostream* out)
{
    *out << c.tool->name << " " << c.failure->name;
}

class Failure : public ::testing::TestWithParam<ToolFailure> {};

TEST_P(Failure, prints_one_message_and_ends_with_status_0)
{
    const auto& [tool, failure] = GetParam();
    if (failure->posix_only && under_launcher())
        GTEST_SKIP() << "needs a POSIX device or file name the launched platform lacks";
    ScratchFolder folder;
    const auto [in, out] = failure->prepare(folder.path());
    const ProgramRun run = run_program(program(*tool), arguments_for(*tool, in, out), in_folder(folder.path()));
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(same_bytes(failure->expected_out(in, out), run.out));
    if (failure->output_kept) {
        EXPECT_EQ(read_file(folder / "out.bin"), kKeep);
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, Failure, ::testing::ValuesIn(all_tool_failures()),
                         [](const auto& info) { return info.param.tool->name + "_" + info.param.failure->name; });

// ---- working runs ----------------------------------------------------------

std::string c_array_opening(std::size_t n)
{
    return "char data[" + std::to_string(n) + "]={";
}

ProgramRun run_in(const fs::path& folder, const Tool& tool, const std::string& in, const std::string& out)
{
    return run_program(program(tool), arguments_for(tool, in, out), in_folder(folder));
}

TEST(Cli, mkarray_writes_the_array_text_with_crlf_line_ends)
{
    ScratchFolder folder;
    write_file(folder / "in.bin", std::string("\x0d\x0a\x1a", 3));
    const ProgramRun run = run_in(folder.path(), kMkarray, "in.bin", "out.c");
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(same_bytes("char data[3]={ 13, 10, 26};\r\n", read_file(folder / "out.c")));
}

TEST(Cli, mkarray_accepts_65535_bytes_and_an_empty_file)
{
    ScratchFolder folder;
    for (const std::size_t n : {65535, 0}) {
        write_file(folder / "in.bin", counting_bytes(n));
        const ProgramRun run = run_in(folder.path(), kMkarray, "in.bin", "out.c");
        EXPECT_EQ(run.status, kSuccess) << n;
        EXPECT_EQ(run.out, "");
        const std::string text = read_file(folder / "out.c");
        EXPECT_EQ(text.compare(0, c_array_opening(n).size(), c_array_opening(n)), 0);
        const std::size_t expected_size = n == 0 ? 18 : 4 * n + 12 + 4 + 5 + 3 * ((n - 1) / 16);
        EXPECT_EQ(text.size(), expected_size) << n;
        EXPECT_EQ(text.substr(text.size() - 4), "};\r\n");
    }
}

TEST(Cli, resstamp_stamps_the_header_in_front_of_the_data)
{
    ScratchFolder folder;
    write_file(folder / "in.bin", "\x01\x02\x03");
    const ProgramRun run = run_in(folder.path(), kResstamp, "in.bin", "out.res");
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(
        same_bytes(std::string("\x46\x52\x41\x42\x01\x00\x05\x00\x01\x02\x03", 11), read_file(folder / "out.res")));

    const std::string data = counting_bytes(65535);
    write_file(folder / "in.bin", data);
    EXPECT_EQ(run_program(program(kResstamp), {"in.bin", "out.res", "Z", "-1"}, in_folder(folder.path())).status,
              kSuccess);
    EXPECT_TRUE(same_bytes(std::string("\x46\x52\x5A\x00\x01\x10\xFF\xFF", 8) + data, read_file(folder / "out.res")));
}

// Blanks, quotes, wildcards and backslashes survive the command line; bytes
// 0x80 to 0xFF and line feeds reach the files as they stand (a line feed in a
// text file as CR LF).
TEST(Cli, passes_arguments_on_unchanged)
{
    const struct {
        const Tool* tool;
        const char* argument;
        std::string expected;
        bool posix_only;
    } cases[] = {
        {&kMkarray, "a b\t*?\"c\\", "char a b\t*?\"c\\[1]={  1};\r\n", false},
        {&kMkarray, "\x83\x5c\xff\nz", "char \x83\x5c\xff\r\nz[1]={  1};\r\n", true},
        {&kResstamp, "\x83\x5c", std::string("FR\x83\x5c\x01\x00\x07\x00\x01", 9), true},
        {&kResstamp, "\n\xff", std::string("FR\n\xff\x01\x00\x07\x00\x01", 9), true},
    };
    for (const auto& c : cases) {
        if (c.posix_only && under_launcher())
            continue;  // the launcher converts argument bytes to the Windows code page
        ScratchFolder folder;
        write_file(folder / "in.bin", "\x01");
        std::vector<std::string> arguments{"in.bin", "out.bin", c.argument};
        if (c.tool == &kResstamp)
            arguments.emplace_back("7");
        const ProgramRun run = run_program(program(*c.tool), arguments, in_folder(folder.path()));
        EXPECT_EQ(run.status, kSuccess) << c.argument;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(same_bytes(c.expected, read_file(folder / "out.bin"))) << c.argument;
    }
}

TEST_P(EachTool, reads_and_rewrites_the_same_file)
{
    const Tool& tool = *GetParam();
    ScratchFolder folder;
    write_file(folder / "same.bin", "\x01\x02\x03");
    const ProgramRun run = run_in(folder.path(), tool, "same.bin", "same.bin");
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_EQ(run.out, "");
    const std::string expected = &tool == &kMkarray ? std::string("char data[3]={  1,  2,  3};\r\n")
                                                    : std::string("\x46\x52\x41\x42\x01\x00\x05\x00\x01\x02\x03", 11);
    EXPECT_TRUE(same_bytes(expected, read_file(folder / "same.bin")));
}

TEST_P(EachTool, reads_a_pipe_that_arrives_in_small_pieces_up_to_the_limit)
{
    if (under_launcher())
        GTEST_SKIP() << "/dev/stdin is a POSIX name";
    const Tool& tool = *GetParam();
    ScratchFolder folder;
    const std::string data = counting_bytes(65535);
    RunOptions options = in_folder(folder.path());
    options.standard_input = data;
    options.piece_size = 1000;
    ProgramRun run = run_program(program(tool), arguments_for(tool, "/dev/stdin", "out.bin"), options);
    EXPECT_EQ(run.status, kSuccess);
    const std::string output = read_file(folder / "out.bin");
    if (&tool == &kResstamp) {
        EXPECT_TRUE(same_bytes(data, std::string_view(output).substr(8)));
    } else {
        EXPECT_EQ(output.size(), 4 * 65535 + 12 + 4 + 5 + 3 * (65534 / 16));
    }

    write_file(folder / "out.bin", kKeep);
    options.standard_input = counting_bytes(65536);
    run = run_program(program(tool), arguments_for(tool, "/dev/stdin", "out.bin"), options);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_TRUE(same_bytes(too_large(), run.out));
    EXPECT_EQ(read_file(folder / "out.bin"), kKeep);
}

// The C compiler is mkarray's real client: what it compiles must be the input.
TEST(Cli, mkarray_output_compiles_back_to_the_input_bytes)
{
    if (std::system("cc --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no C compiler named cc on this machine";
    ScratchFolder folder;
    std::string data = counting_bytes(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] * 37 + 11);
    write_file(folder / "in.bin", data);
    ASSERT_EQ(run_program(program(kMkarray), {"in.bin", "array.h", "payload"}, in_folder(folder.path())).status,
              kSuccess);
    write_file(folder / "dump.c",
               "#include <stdio.h>\n#include \"array.h\"\n"
               "int main(void) { fwrite(payload, 1, sizeof payload, stdout); return 0; }\n");
    const std::string build = "cd '" + folder.path().string() + "' && cc -w -o dump dump.c && ./dump > dumped.bin";
    ASSERT_EQ(std::system(build.c_str()), 0);
    EXPECT_TRUE(same_bytes(data, read_file(folder / "dumped.bin")));
}

}  // namespace
