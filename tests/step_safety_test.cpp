// End to end: a datatools-run step changes nothing but its own outputs. Two
// of its files that are one are refused before anything runs; a failed step
// removes only what its run wrote; the process cases a build tool's
// surroundings bring (SIGCHLD ignored, no standard output) still end right.
// Every row compares the whole work folder before and after: names, kinds,
// bytes, inodes and modification times.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/folder_snapshot.hpp"
#include "tests/run_program.hpp"
#include "tests/started_step.hpp"
#include "tests/step_stage.hpp"
#include "tests/support.hpp"

namespace fs = std::filesystem;

namespace {

// Returns the text up to and including the first newline, with carriage returns dropped so that
// "a\r\nb\n" gives "a\n". If there is no newline, find gives npos, npos + 1 wraps to 0 and the
// result is "". An unterminated message therefore compares like an empty stream, and expected
// lines must carry their own "\n".
std::string first_line(const std::string& err)
{
    std::string text = error_stream_apart_from_launcher(err);
    std::erase(text, '\r');
    return text.substr(0, text.find('\n') + 1);
}

// Called from SetUp rather than from the test bodies: a skip or a fatal failure recorded in SetUp
// keeps GoogleTest from entering the body, while one recorded in a helper called by the body would
// only end the helper.
void require_programs()
{
    const std::string missing = programs_missing({"datatools-run", "mkarray", "resstamp"});
    if (!missing.empty())
        skip_or_fail_for_want_of(missing);
}

// The explicit length takes exactly three bytes, 'A', a newline and 0xFF, and leaves out the
// literal's closing zero. The last two bytes would show up a tool that read its input as text.
const std::string kThree("A\n\377", 3);

// ---- two of a step's files that are one --------------------------------------

enum class Way { same_name, dot_path, symbolic_link, hard_link };

// One pair of roles made to reach one file. The indices serve both role tables below, and first is
// always less than second, which fixes the order in which the expected refusal names the two.
struct AliasCase {
    std::string label;
    Way way;
    std::size_t first;   // roles: 0 IN, 1 OUT, 2 --header, 3 --depfile
    std::size_t second;  // named by its own name, reaching the first's file
};

void PrintTo(const AliasCase& c, std::ostream* out)
{
    *out << c.label;
}

// Indexed by role, in step with kRoleFiles: this table holds the words the refusal uses, the next
// one the file name the role has when it is not the alias.
constexpr const char* kRoleLabels[] = {"IN", "OUT", "--header", "--depfile"};
constexpr const char* kRoleFiles[] = {"in.bin", "out.c", "decl.h", "deps.d"};

// Builds the rows as ways times pairs: four ways and six pairs give 24 rows, or 12 under the
// launcher, where the two link ways are left out.
std::vector<AliasCase> alias_cases()
{
    std::vector<AliasCase> rows;
    const std::pair<Way, const char*> ways[] = {{Way::same_name, "the same name"},
                                                {Way::dot_path, "a ./ path"},
                                                {Way::symbolic_link, "a symbolic link"},
                                                {Way::hard_link, "a hard link"}};
    for (const auto& [way, words] : ways) {
        // POSIX links are not Windows links: those rows are made only where they hold.
        if (under_launcher() && (way == Way::symbolic_link || way == Way::hard_link))
            continue;
        // Starting second at first + 1 gives each unordered pair once, (0,1), (0,2), (0,3), (1,2),
        // (1,3), (2,3), and never a role with itself.
        for (std::size_t first = 0; first < 4; ++first) {
            for (std::size_t second = first + 1; second < 4; ++second)
                rows.push_back({std::string(kRoleLabels[first]) + " and " + kRoleLabels[second] + " by " + words, way,
                                first, second});
        }
    }
    return rows;
}

class AliasedFiles : public ::testing::TestWithParam<AliasCase> {
  protected:
    void SetUp() override { require_programs(); }
};

// Sets up one file reached by two roles, runs a step that is otherwise complete, and expects exit
// status 2, one exact line and an untouched folder. Status 2 is what the tables here expect when
// datatools-run itself refuses; a tool's own failure is expected as 1.
TEST_P(AliasedFiles, are_refused_before_anything_runs)
{
    const AliasCase& c = GetParam();
    const Stage stage;
    // All four roles start with names of their own, and just the entry of c.second is replaced
    // below. For IN and OUT by a ./ path, paths[1] becomes "./in.bin" while the header and depfile
    // stay apart, so no second pair can cause the refusal.
    std::string paths[4] = {kRoleFiles[0], kRoleFiles[1], kRoleFiles[2], kRoleFiles[3]};
    write_file(stage.work / "in.bin", kThree);
    const std::string target = kRoleFiles[c.first];
    // A link needs its file; the input always exists, an output here only when linked to.
    if (c.way == Way::symbolic_link || c.way == Way::hard_link) {
        // Role 0 is in.bin, already written above; for another role the link's target has to be
        // made first, since a hard link cannot be made to a missing file.
        if (c.first != 0)
            write_file(stage.work / target, "an earlier output\n");
        // The link gets a name no role uses, such as "link-out.c", so it cannot collide with the
        // target or with another role's file.
        paths[c.second] = std::string("link-") + kRoleFiles[c.second];
        // A symbolic link's target is resolved from the link's own folder, so the bare name is
        // right here. The hard link's target is resolved from the test's current folder and needs
        // the full path.
        if (c.way == Way::symbolic_link)
            fs::create_symlink(target, stage.work / paths[c.second]);
        else
            fs::create_hard_link(stage.work / target, stage.work / paths[c.second]);
    } else {
        // When both roles are outputs, such as OUT and --header, nothing exists under the name
        // yet. The step must then find the clash from the paths, as there is no file whose
        // identity could be compared.
        paths[c.second] = c.way == Way::dot_path ? "./" + target : target;
    }
    // Taken after the setup, so the input and any link count as already there and whatever the run
    // adds, replaces or removes shows up as a difference.
    const FolderSnapshot before = snapshot_folder(stage.work);

    const ProgramRun run =
        stage.run({"--header", paths[2], "--depfile", paths[3], "mkarray", paths[0], paths[1], "abc"});

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // For IN and --header by a symbolic link this expects "IN and --header name one file, which a
    // step would write over: 'in.bin' and 'link-decl.h'", the paths spelled as they were given.
    EXPECT_EQ(first_line(run.err), std::string("datatools-run: ") + kRoleLabels[c.first] + " and " +
                                       kRoleLabels[c.second] + " name one file, which a step would write over: '" +
                                       paths[c.first] + "' and '" + paths[c.second] + "'\n");
    EXPECT_EQ(differences(before, snapshot_folder(stage.work)), "");
}

INSTANTIATE_TEST_SUITE_P(DatatoolsRun, AliasedFiles, ::testing::ValuesIn(alias_cases()),
                         [](const ::testing::TestParamInfo<AliasCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and the labels hold blanks and dashes, so the index is used.
                             // The label still appears in failure reports through PrintTo.
                             return "row" + std::to_string(info.index);
                         });

// ---- failures: what stays, what goes -----------------------------------------

struct FailureCase {
    const char* label;
    // Tested for null alone; the words are for the reader. A row with a reason here is dropped
    // when the tests run under the launcher.
    const char* posix_only;  // why the row cannot hold under Wine, or nullptr
    // Makes the row's files in the work folder and returns the arguments.
    std::function<std::vector<std::string>(const Stage&)> prepare;
    RunOptions options;
    int status;
    // The whole first line with its newline, or "" for a row that expects no message.
    std::string error_line;
    // The folder afterwards against before: "" when unchanged, else the differences.
    std::string changes;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.label;
}

// Runs the rows of ending_cases: each prepares a folder, starts one step and states its exit
// status, first error line and folder changes.
class StepEnding : public ::testing::TestWithParam<FailureCase> {
  protected:
    void SetUp() override { require_programs(); }
};

std::vector<FailureCase> ending_cases()
{
    RunOptions child_signal_ignored;
    // An ignored SIGCHLD is inherited across exec. The system then discards the status of ended
    // children, and waitpid fails with ECHILD instead of reporting how the tool ended, so a step
    // that trusted the inherited setting could not tell success from failure.
    child_signal_ignored.child_signal_ignored = true;
    RunOptions no_standard_output;
    // With descriptor 1 closed, the next file or pipe opened takes the number 1, and a redirection
    // set up for a child can then overwrite or close the very descriptor it needs. The row using
    // this checks that the tool's message still arrives.
    no_standard_output.standard_output_closed = true;
    // Far beyond the 255 bytes that common file systems allow in one name, so creating the file
    // fails, while the message quoting the name is over 5000 bytes long and must still be read
    // whole.
    const std::string long_name(5000, 'x');
    const std::string long_array_name(20000, 'N');
    // Far below the text of a 300,000-byte input (some 1.2 MB): the disk is full half-way.
    RunOptions disk_full;
    disk_full.file_size_limit = 500000;
    return {
        {"IN and OUT swapped by a typo: the user's file stays",
         nullptr,
         [](const Stage& s) {
             // The hex escape ends before 'P', which is no hex digit, so the file starts with byte
             // 0x89. It stands in the OUT position while IN, logo.c, does not exist: a step that
             // opened or cleared its output before reading its input would destroy it.
             write_file(s.work / "logo.png", "\x89PNG only copy");
             return std::vector<std::string>{"mkarray", "logo.c", "logo.png", "logo"};
         },
         {},
         1,
         "mkarray: cannot read: input 'logo.c', output 'logo.png'\n",
         ""},
        {"a -- that shifts the arguments: the input stays",
         nullptr,
         [](const Stage& s) {
             // The "--" is taken as IN, which moves in.bin to OUT and out.c to NAME, as the
             // expected message shows. The file to protect is therefore the one in the output
             // position.
             write_file(s.work / "in.bin", kThree);
             return std::vector<std::string>{"mkarray", "--", "in.bin", "out.c"};
         },
         {},
         1,
         "mkarray: cannot read: input '--', output 'in.bin'\n",
         ""},
        {"a header that cannot be written: the definition this run wrote goes, the folder stays",
         nullptr,
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             // A folder under the header's name makes writing it fail. The empty list of changes
             // asks for two things: out.c is gone again, and decl.h is still the same folder and
             // not cleared out of the way.
             fs::create_directories(s.work / "decl.h");
             return std::vector<std::string>{"--header", "decl.h", "mkarray", "in.bin", "out.c", "abc"};
         },
         {},
         1,
         "mkarray: cannot write the header 'decl.h': input 'in.bin', output 'out.c'\n",
         ""},
        {"a depfile that cannot be written is named",
         nullptr,
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             // The same obstacle for the depfile, this time with resstamp: out.res must not remain
             // once the depfile has failed.
             fs::create_directories(s.work / "deps.d");
             return std::vector<std::string>{"--depfile", "deps.d", "resstamp", "in.bin", "out.res", "AB", "1"};
         },
         {},
         1,
         "resstamp: cannot write the depfile 'deps.d': input 'in.bin', output 'out.res'\n",
         ""},
        {"a program that reports success and writes nothing",
         "/bin/false is POSIX's",
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             return std::vector<std::string>{"--program", "/bin/false", "mkarray", "in.bin", "out.c", "abc"};
         },
         {},
         1,
         "mkarray: no output: input 'in.bin', output 'out.c'\n",
         ""},
        {"started with SIGCHLD ignored, the step still succeeds", "POSIX signals",
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             return std::vector<std::string>{"mkarray", "in.bin", "out.c", "abc"};
         },
         child_signal_ignored, 0, "", "new: out.c\n"},
        {"started with no standard output, the tool's message is still read", "POSIX descriptors",
         [](const Stage&) {
             // Nothing is prepared, so the missing input makes the tool fail and gives it a
             // message to send. That message, not the exit status alone, shows that the channel
             // works with descriptor 1 closed.
             return std::vector<std::string>{"mkarray", "missing.bin", "out.c", "abc"};
         },
         no_standard_output, 1, "mkarray: cannot read: input 'missing.bin', output 'out.c'\n", ""},
        {"a 5000-byte output name: the tool's whole message is recognised",
         "Windows names are shorter",
         [long_name](const Stage& s) {
             // The name is captured by value in this lambda because prepare is called long after
             // ending_cases has returned and its locals are gone.
             write_file(s.work / "in.bin", kThree);
             return std::vector<std::string>{"mkarray", "in.bin", long_name, "abc"};
         },
         {},
         1,
         "mkarray: cannot write: input 'in.bin', output '" + long_name + "'\n",
         ""},
        {"a 5000-byte header name fails clearly",
         "Windows names are shorter",
         [long_name](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             return std::vector<std::string>{"--header", long_name, "mkarray", "in.bin", "out.c", "abc"};
         },
         {},
         1,
         "mkarray: cannot write the header '" + long_name + "': input 'in.bin', output 'out.c'\n",
         ""},
        {"the object route: the object and a const declaration beside the definition",
         nullptr,
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             // Makes template.o before the snapshot is taken, so it is not among the new files;
             // the expected three are the definition, the header and the object.
             write_template_object(s);
             return std::vector<std::string>{"--object",    "abc.o",    "--template", "template.o",
                                             "--read-only", "--header", "abc.h",      "mkarray",
                                             "in.bin",      "abc.c",    "abc"};
         },
         {},
         0,
         "",
         "new: abc.c\nnew: abc.h\nnew: abc.o\n"},
        {"a template that is no object: the definition this run wrote goes, no object is made",
         nullptr,
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             // The template here is C source under an object's name. As a regular file it passes
             // the check that refuses a pipe with status 2, so the failure comes from mkarray with
             // status 1, and abc.c must not remain.
             write_file(s.work / "template.o", read_file(DATATOOLS_TEMPLATE_SOURCE));
             return std::vector<std::string>{"--object", "abc.o",  "--template", "template.o",
                                             "mkarray",  "in.bin", "abc.c",      "abc"};
         },
         {},
         1,
         "mkarray: the template is no ELF, Mach-O or WebAssembly object, nor a COFF object of x86-64, i386, ARM64 or "
         "ARMNT 'template.o': "
         "input 'in.bin', output 'abc.c'\n",
         ""},
        {"a named pipe as the template is refused before the tool runs",
         "named pipes are POSIX's",
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             // Opening a named pipe for reading waits until some process opens it for writing, and
             // none does here. Without the early refusal the step would hang instead of failing.
             mkfifo((s.work / "pipe").c_str(), 0600);
             return std::vector<std::string>{"--object", "abc.o",  "--template", "pipe",
                                             "mkarray",  "in.bin", "abc.c",      "abc"};
         },
         {},
         2,
         "datatools-run: --template is not a regular file, which a template must be: 'pipe'\n",
         ""},
        {"a named pipe as the object is refused before the tool runs",
         "named pipes are POSIX's",
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             write_template_object(s);
             // The pipe now stands where an output goes. Opening it for writing would wait for a
             // reader, and replacing it with a file would destroy something the step did not make;
             // the empty change list rules out the second.
             mkfifo((s.work / "pipe").c_str(), 0600);
             return std::vector<std::string>{"--object", "pipe",   "--template", "template.o",
                                             "mkarray",  "in.bin", "abc.c",      "abc"};
         },
         {},
         2,
         "datatools-run: --object is a named pipe or a socket, which a step never writes: 'pipe'\n",
         ""},
        {"a named pipe as the header is refused before the tool runs",
         "named pipes are POSIX's",
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             mkfifo((s.work / "pipe").c_str(), 0600);
             return std::vector<std::string>{"--header", "pipe", "mkarray", "in.bin", "abc.c", "abc"};
         },
         {},
         2,
         "datatools-run: --header is a named pipe or a socket, which a step never writes: 'pipe'\n",
         ""},
        {"a named pipe as the depfile is refused before the tool runs",
         "named pipes are POSIX's",
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             mkfifo((s.work / "pipe").c_str(), 0600);
             return std::vector<std::string>{"--depfile", "pipe", "resstamp", "in.bin", "out.res", "AB", "1"};
         },
         {},
         2,
         "datatools-run: --depfile is a named pipe or a socket, which a step never writes: 'pipe'\n",
         ""},
        {"a named pipe as OUT that the header would read back is refused",
         "named pipes are POSIX's",
         [](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             // The pipe is OUT here and is combined with --header, since the label's point is that
             // the header step reads OUT back, which a pipe cannot offer as a file does.
             mkfifo((s.work / "pipe").c_str(), 0600);
             return std::vector<std::string>{"--header", "abc.h", "mkarray", "in.bin", "pipe", "abc"};
         },
         {},
         2,
         "datatools-run: OUT is a named pipe or a socket, which a step never writes: 'pipe'\n",
         ""},
        {"a full disk by pieces, text and object: no piece left, the earlier outputs stay",
         "file-size limits are POSIX's",
         [](const Stage& s) {
             write_file(s.work / "big.bin", std::string(300000, 'x'));
             write_template_object(s);
             // All three outputs exist beforehand, so the empty change list means that none was
             // cleared, rewritten or replaced, not even with the same bytes, since inodes and
             // times are compared too.
             write_file(s.work / "big.c", "an earlier definition\n");
             write_file(s.work / "big.o", "an earlier object\n");
             write_file(s.work / "big.h", "an earlier header\n");
             return std::vector<std::string>{"--object", "big.o",   "--template", "template.o", "--header",
                                             "big.h",    "mkarray", "big.bin",    "big.c",      "big"};
         },
         disk_full, 1, "mkarray: cannot write: input 'big.bin', output 'big.c'\n", ""},
        {"a full disk by pieces, text alone: no piece left, no output made", "file-size limits are POSIX's",
         [](const Stage& s) {
             write_file(s.work / "big.bin", std::string(300000, 'x'));
             // The outputs lie in a folder that does not exist. It is made before the failure and
             // stays, hence "new: sub" in the expected changes, with nothing inside it.
             return std::vector<std::string>{"--header", "sub/big.h", "mkarray", "big.bin", "sub/big.c", "big"};
         },
         disk_full, 1, "mkarray: cannot write: input 'big.bin', output 'sub/big.c'\n", "new: sub\n"},
        {"by pieces, an output name of 250 letters, near the system's longest: its temporary is named apart",
         nullptr,
         [](const Stage& s) {
             write_file(s.work / "big.bin", std::string(70000, 'x'));
             // 248 letters and ".c" make 250 bytes, five short of the usual limit of 255. A
             // temporary named by adding a longer suffix to the output's name would fail to open,
             // while the output itself is still allowed.
             return std::vector<std::string>{"mkarray", "big.bin", std::string(248, 'n') + ".c", "big"};
         },
         {},
         0,
         "",
         "new: " + std::string(248, 'n') + ".c\n"},
        {"by pieces, the outputs replace earlier ones whole",
         nullptr,
         [](const Stage& s) {
             write_file(s.work / "big.bin", std::string(70000, 'x'));
             // The expected "file -> file" says that the kind is the same while something else
             // about the entry differs, as it must when new text replaces the old. No other line
             // may appear, so a leftover temporary fails the row.
             write_file(s.work / "big.c", "an earlier definition\n");
             return std::vector<std::string>{"mkarray", "big.bin", "big.c", "big"};
         },
         {},
         0,
         "",
         "changed: big.c (file -> file)\n"},
        {"a 20000-letter NAME is declared",
         "Windows command lines are shorter",
         [long_array_name](const Stage& s) {
             write_file(s.work / "in.bin", kThree);
             return std::vector<std::string>{"--header", "decl.h", "mkarray", "in.bin", "out.c", long_array_name};
         },
         {},
         0,
         "",
         "new: decl.h\nnew: out.c\n"},
    };
}

TEST_P(StepEnding, leaves_only_what_the_run_should)
{
    const FailureCase& c = GetParam();
    const Stage stage;
    // Must come before the snapshot: prepare writes the row's files, and they have to count as the
    // state the step found.
    const std::vector<std::string> arguments = c.prepare(stage);
    const FolderSnapshot before = snapshot_folder(stage.work);
    const ProgramRun run = stage.run(arguments, c.options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    // Later lines of the error stream are not compared. For a row expecting success the line is
    // "", which an empty stream gives.
    EXPECT_EQ(first_line(run.err), c.error_line);
    EXPECT_EQ(differences(before, snapshot_folder(stage.work)), c.changes);
}

// Filters before the rows reach GoogleTest, so dropped rows are not reported as skipped. The names
// are numbered after the filter, so "row7" can mean different cases with and without the launcher.
std::vector<FailureCase> ending_cases_for_this_platform()
{
    std::vector<FailureCase> rows;
    // The vector returned by ending_cases lives until the loop ends, and the reference is not
    // const, so rows can be moved out instead of copied with their long strings.
    for (FailureCase& row : ending_cases()) {
        if (row.posix_only == nullptr || !under_launcher())
            rows.push_back(std::move(row));
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(DatatoolsRun, StepEnding, ::testing::ValuesIn(ending_cases_for_this_platform()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return "row" + std::to_string(info.index);
                         });

// ---- a step by pieces stopped half-way ----------------------------------------

class StoppedStep : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { require_programs(); }
};
// Under the launcher the list of signals below is empty. GoogleTest reports a parameterized suite
// that yields no tests as a failure unless it is allowed by this line.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StoppedStep);

// Stopped while its pieces are being written, a step ends by the signal and
// leaves the folder as it was: no piece, the earlier outputs unchanged.
TEST_P(StoppedStep, leaves_no_piece_and_the_earlier_outputs)
{
    const int signal_number = GetParam();
    const Stage stage;
    // Beside the work folder, whose snapshot it would only slow.
    write_file(stage.scratch / "big.bin", std::string(std::size_t{16} << 20, 'x'));
    write_template_object(stage);
    write_file(stage.work / "big.c", "an earlier definition\n");
    write_file(stage.work / "big.o", "an earlier object\n");
    const FolderSnapshot before = snapshot_folder(stage.work);

    // The input is given as ../big.bin because it lies in the scratch folder above the work
    // folder. The step is started without waiting, so that the signal can reach it while it is
    // running.
    const pid_t child =
        start_step(stage, {"--object", "big.o", "--template", "template.o", "mkarray", "../big.bin", "big.c", "big"});
    // Has to come before the kill: a failed start leaves no valid process id, and kill with -1
    // would signal every process this user may reach.
    ASSERT_GT(child, 0);
    int status = 0;
    // Part-way: its temporaries have no names to be seen by, so by what it has read.
    const bool seen = wait_until_read(child, std::uint64_t{4} << 20);
    // Sent whether or not the wait succeeded, so a stuck step cannot outlive the test. Until
    // waitpid collects the child its id stays reserved, so this cannot hit another process even if
    // the step has already ended.
    kill(child, signal_number);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(seen) << "the step ended before its pieces were seen";
    // The process itself must have died of the signal. A step that caught SIGTERM, tidied up and
    // exited with 143 would fail here, since its caller would see an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_EQ(differences(before, snapshot_folder(stage.work)), "");
}

INSTANTIATE_TEST_SUITE_P(DatatoolsRun, StoppedStep,
                         ::testing::ValuesIn(under_launcher() ? std::vector<int>{} : std::vector<int>{SIGTERM, SIGINT}),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? std::string("SIGTERM") : std::string("SIGINT");
                         });

// ---- what a target can hold ---------------------------------------------------

struct LimitCase {
    // Goes into a shell command unquoted, so it may hold options, as in "cc -m32".
    const char* compiler;  // makes the template object for the target
    std::uint64_t size;    // of the sparse input: one byte above the target's limit
    std::string target;    // the words of the refusal
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.compiler;
}

class TargetLimit : public ::testing::TestWithParam<LimitCase> {
  protected:
    void SetUp() override { require_programs(); }
};

// An input one byte above what the target's array can hold is refused before
// anything is written, by one line naming the limit, the size and the target;
// the input is a sparse file, never written.
TEST_P(TargetLimit, refuses_one_byte_more_before_any_work)
{
    const LimitCase& c = GetParam();
    const Stage stage;
    // Compiled inside the work folder from a copy of the template source; the copy is removed
    // again so that the final listing holds nothing but what the step was given.
    write_file(stage.work / "template.c", read_file(DATATOOLS_TEMPLATE_SOURCE));
    const std::string make =
        "cd '" + stage.work.string() + "' && " + c.compiler + " -w -c -o template.o template.c > /dev/null 2>&1";
    // A compiler that is missing and one that cannot build for the target both end here, as either
    // way there is no template object to test with.
    if (std::system(make.c_str()) != 0)
        return skip_or_fail_for_want_of(std::string("no working ") + c.compiler);
    fs::remove(stage.work / "template.c");
    write_file(stage.work / "big.bin", "");
    // Extends the empty file to its full size without writing data. The added range reads as zeros
    // and takes hardly any disk space where the file system supports holes, which matters at 2 and
    // 4 GiB.
    fs::resize_file(stage.work / "big.bin", c.size);

    const ProgramRun run = stage.run(
        {"--object", "big.o", "--template", "template.o", "--header", "big.h", "mkarray", "big.bin", "big.c", "big"});

    EXPECT_EQ(run.status, 1);
    // The limit is the size less one: for 2^31 the line says 2147483648 bytes, at most 2147483647.
    // Both numbers come from c.size, so a row cannot disagree with itself.
    EXPECT_EQ(first_line(run.err), "mkarray: too large for the target: " + std::to_string(c.size) + " bytes, at most " +
                                       std::to_string(c.size - 1) + " in one array of " + c.target +
                                       ": input 'big.bin', output 'big.c'\n");
    // Compares names instead of folder snapshots, because a snapshot covers the files' bytes and
    // would have to read gigabytes of big.bin. An exact set still catches a leftover output or
    // temporary.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(stage.work))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"big.bin", "template.o"}));
}

INSTANTIATE_TEST_SUITE_P(
    DatatoolsRun, TargetLimit,
    ::testing::Values(LimitCase{"cc -m32", std::uint64_t{1} << 31, "a 32-bit ELF target"},
                      LimitCase{"clang --target=wasm32", std::uint64_t{1} << 31, "a wasm32 target"},
                      LimitCase{"x86_64-w64-mingw32-gcc", std::uint64_t{1} << 32,
                                "a 64-bit COFF target, whose section sizes have 32 bits"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return "row" + std::to_string(info.index); });

// ---- any step, drawn at random -----------------------------------------------

// Runs drawn from a small set of existing and new names: whatever a step is
// given, no file but a declared output of a successful run changes, and a
// failed run's outputs are as before or gone (never one that was there and
// unchanged by the tool).
class AnyStep : public ::testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override { require_programs(); }
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AnyStep);

// The folder every draw starts from: plain files, one too large, one
// read-only, a folder, a symbolic and a hard link, names with a blank and ';'.
void make_any_step_files(const fs::path& work)
{
    // Starts from nothing, so what one draw left behind cannot affect the next. The read-only file
    // is no obstacle, since removing a file depends on the permissions of its folder.
    fs::remove_all(work);
    fs::create_directories(work / "folder");
    write_file(work / "a.bin", kThree);
    write_file(work / "b.c", "char old[1]={  1};\r\n");
    write_file(work / "blank ;.bin", std::string(300, 'z'));
    write_file(work / "big.bin", std::string(65536, 'x'));
    write_file(work / "ro.bin", "read only");
    chmod((work / "ro.bin").c_str(), 0444);
    fs::create_symlink("a.bin", work / "link.bin");
    // b.c and hard.c are one file with two names. Writing in place through one changes both, while
    // replacing one by a rename leaves the other as it was; the checks in the test have to allow
    // for either.
    fs::create_hard_link(work / "b.c", work / "hard.c");
}

TEST_P(AnyStep, changes_nothing_but_the_outputs_of_a_successful_run)
{
    const Stage stage;
    // Several entries reach one file by different spellings: a.bin, ./a.bin, folder/../a.bin and
    // link.bin. Others do not exist yet, need a new folder or are no plain file, so clashes and
    // failures come up often among the draws.
    const std::vector<std::string> names{"a.bin",  "b.c",       "blank ;.bin", "big.bin",   "ro.bin",
                                         "folder", "link.bin",  "hard.c",      "/dev/null", "new.c",
                                         "new.h",  "sub/new.d", "./a.bin",     "--",        "folder/../a.bin"};
    // The generator's sequence is fixed by the C++ standard, but the way a distribution uses it is
    // not. A seed therefore repeats the same draws with the same standard library, not necessarily
    // with another one.
    std::mt19937 random(GetParam());
    // The distribution includes both ends, hence count - 1; count must be at least 1, or the
    // subtraction wraps. pick(4) == 0 holds in about one draw of four.
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto any_name = [&] { return names[pick(names.size())]; };

    for (int draw = 0; draw < 60; ++draw) {
        std::vector<std::string> arguments;
        std::vector<std::string> outputs;
        const bool mkarray = pick(2) == 0;
        // --header is drawn for mkarray alone, so it appears in about a quarter of the draws. With
        // resstamp the second pick is not made, which shifts the later numbers, so changing any
        // condition here changes every draw that follows.
        if (mkarray && pick(2) == 0) {
            outputs.push_back(any_name());
            arguments.insert(arguments.end(), {"--header", outputs.back()});
        }
        if (pick(2) == 0) {
            outputs.push_back(any_name());
            arguments.insert(arguments.end(), {"--depfile", outputs.back()});
        }
        // Drawn from the same names as the outputs, so IN may well be an output too; such a step
        // has to be refused without harm.
        const std::string input = any_name();
        outputs.push_back(any_name());
        // One mkarray draw in four gets "9lives", which starts with a digit and so is no C
        // identifier, to bring in failures that have nothing to do with the files.
        if (mkarray)
            arguments.insert(arguments.end(), {"mkarray", input, outputs.back(), pick(4) == 0 ? "9lives" : "abc"});
        else
            arguments.insert(arguments.end(), {"resstamp", input, outputs.back(), "AB", "7"});
        std::string described = "draw " + std::to_string(draw) + ":";
        for (const std::string& word : arguments)
            described += " '" + word + "'";

        make_any_step_files(stage.work);
        const FolderSnapshot before = snapshot_folder(stage.work);
        // Names an output reaches before the run: by its own name, or through a link.
        std::set<std::string> named_as_output;
        std::set<std::string> reached_by_output;
        for (const auto& [name, entry] : before) {
            for (const std::string& output : outputs) {
                std::error_code error;
                // Compares spelling alone, without looking at the disk: "./a.bin" and
                // "folder/../a.bin" both become "a.bin", but link.bin stays itself.
                if (fs::path(output).lexically_normal() == fs::path(name).lexically_normal())
                    named_as_output.insert(name);
                // Follows links and compares file identity, so output link.bin reaches both
                // link.bin and a.bin. The form with an error code gives false for a missing output
                // instead of throwing. Joining the absolute /dev/null to the work folder yields
                // /dev/null itself.
                if (fs::equivalent(stage.work / output, stage.work / name, error))
                    reached_by_output.insert(name);
            }
        }
        const ProgramRun run = stage.run(arguments);
        const FolderSnapshot after = snapshot_folder(stage.work);
        // Any other status, such as that of a crash, ends the test at once; the checks below are
        // EXPECTs, so they report each wrong file and go on.
        ASSERT_TRUE(run.status == 0 || run.status == 1 || run.status == 2) << described << "\n" << run.err;

        for (const auto& [name, entry] : before) {
            const auto found = after.find(name);
            if (found != after.end() && found->second == entry)
                continue;
            // What may differ depends on the status. After 0 it is any file an output reaches;
            // after 2, nothing. After 1 with output b.c, b.c may be gone but not present and
            // altered, while hard.c, the same file under a name no output used, may differ.
            const bool reached = named_as_output.contains(name) || reached_by_output.contains(name);
            // A failed run takes back what it wrote under an output's own name;
            // a file it also reaches through a hard link keeps the bytes.
            const bool allowed = run.status == 0 ? reached
                                 : run.status == 1
                                     ? (found == after.end() && named_as_output.contains(name)) ||
                                           (!named_as_output.contains(name) && reached_by_output.contains(name))
                                     : false;
            EXPECT_TRUE(allowed) << described << ": " << (found == after.end() ? "removed " : "changed ") << name
                                 << " (status " << run.status << ")\n"
                                 << run.err;
        }
        for (const auto& item : after) {
            const std::string& name = item.first;
            // Compares normalised spellings, so an output given as ./a.bin counts as a.bin. A new
            // file passes after a successful run if it was declared; the folder sub passes after
            // any status, but sub/new.d inside it does not after a failure.
            const bool declared = std::any_of(outputs.begin(), outputs.end(), [&](const std::string& output) {
                return fs::path(output).lexically_normal() == fs::path(name).lexically_normal();
            });
            // A missing folder on an output's way is made before the tool runs, as a build tool does.
            EXPECT_TRUE(before.contains(name) || name == "sub" || (run.status == 0 && declared))
                << described << ": left a new " << name << " (status " << run.status << ")\n"
                << run.err;
        }
    }
}

// A POSIX file set (links, /dev/null); seeded, so a failure is repeatable.
INSTANTIATE_TEST_SUITE_P(DatatoolsRun, AnyStep,
                         ::testing::ValuesIn(under_launcher() ? std::vector<unsigned>{}
                                                              : std::vector<unsigned>{1, 2, 3, 4, 5}));

}  // namespace
