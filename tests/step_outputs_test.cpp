// End to end: a step's outputs are all or nothing. Whatever fails (the
// header, the depfile, the object, the text, a read, an input that shrinks,
// a full disk), every output that was there before stays as it was, through
// a symbolic link too; a signal part-way leaves nothing behind; a killed
// step's leftovers go with the next run; two steps on one output take turns.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/folder_snapshot.hpp"
#include "tests/run_program.hpp"
#include "tests/started_step.hpp"
#include "tests/step_stage.hpp"
#include "tests/support.hpp"

namespace fs = std::filesystem;

namespace {

void require_programs()
{
    const std::string missing = programs_missing({"datatools-run", "mkarray", "resstamp"});
    if (!missing.empty())
        skip_or_fail_for_want_of(missing);
}

std::string first_line(const std::string& err)
{
    std::string text = error_stream_apart_from_launcher(err);
    std::erase(text, '\r');
    return text.substr(0, text.find('\n') + 1);
}

// Above mkarray's own limit, so the text goes by pieces.
constexpr std::size_t kInputSize = 70000;

std::string input_bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed) >> 3);
    return bytes;
}

// ---- every failure against every earlier output ------------------------------

enum class Form { text_and_object, object_alone };
enum class Earlier { none, files, links };

struct FailureCase {
    const char* label;
    bool posix_only;
    // Breaks the step: changes its arguments or files; returns the line's reason.
    std::function<std::string(const Stage&, std::vector<std::string>&, RunOptions&)> fail;
};

// The step's outputs by role; OUT is the object's in the object-alone form.
struct StepNames {
    std::string input = "in.bin";
    std::string text = "out.c";
    std::string object = "out.o";
    std::string header = "out.h";
    std::string depfile = "out.d";
};

std::vector<std::string> step_arguments(Form form, const StepNames& names)
{
    if (form == Form::object_alone)
        return {"--header",   names.header, "--depfile", names.depfile, "--template",
                "template.o", "object",     names.input, names.object,  "arr"};
    return {"--header",   names.header, "--depfile", names.depfile, "--object", names.object,
            "--template", "template.o", "mkarray",   names.input,   names.text, "arr"};
}

// Replaces the argument that is name by replacement.
void replace_argument(std::vector<std::string>& arguments, const std::string& name, const std::string& replacement)
{
    for (std::string& argument : arguments) {
        if (argument == name)
            argument = replacement;
    }
}

std::vector<FailureCase> failure_cases()
{
    // A name below a plain file, where nothing can be made.
    const auto below_a_file = [](const char* role) {
        return [role](const Stage& stage, std::vector<std::string>& arguments, RunOptions&) {
            write_file(stage.work / "afile", "a plain file\n");
            const StepNames names;
            const std::string name = std::string(role) == "header"    ? names.header
                                     : std::string(role) == "depfile" ? names.depfile
                                     : std::string(role) == "object"  ? names.object
                                                                      : names.text;
            replace_argument(arguments, name, "afile/" + name);
            return std::string(role);
        };
    };
    return {
        {"the header cannot be written", false, below_a_file("header")},
        {"the depfile cannot be written", false, below_a_file("depfile")},
        {"the object cannot be written", false, below_a_file("object")},
        {"the text cannot be written", false, below_a_file("text")},
        {"the input cannot be read", false,
         [](const Stage& stage, std::vector<std::string>& arguments, RunOptions&) {
             fs::create_directories(stage.work / "infolder");
             replace_argument(arguments, "in.bin", "infolder");
             return std::string("read");
         }},
        {"the disk fills up", true,
         [](const Stage&, std::vector<std::string>&, RunOptions& options) {
             options.file_size_limit = 50000;
             options.file_size_signal_ignored = true;
             return std::string("full");
         }},
    };
}

struct AllOrNothingCase {
    FailureCase failure;
    Form form;
    Earlier earlier;
};

void PrintTo(const AllOrNothingCase& c, std::ostream* out)
{
    *out << c.failure.label << (c.form == Form::object_alone ? ", the object alone" : ", text and object")
         << (c.earlier == Earlier::none    ? ", no earlier outputs"
             : c.earlier == Earlier::files ? ", earlier outputs"
                                           : ", earlier outputs through links");
}

std::vector<AllOrNothingCase> all_or_nothing_cases()
{
    std::vector<AllOrNothingCase> rows;
    for (const FailureCase& failure : failure_cases()) {
        if (failure.posix_only && under_launcher())
            continue;
        for (const Form form : {Form::text_and_object, Form::object_alone}) {
            if (form == Form::object_alone && std::string(failure.label) == "the text cannot be written")
                continue;
            for (const Earlier earlier : {Earlier::none, Earlier::files, Earlier::links}) {
                if (earlier == Earlier::links && under_launcher())
                    continue;
                rows.push_back({failure, form, earlier});
            }
        }
    }
    return rows;
}

// The outputs a step would write, there before it: plain files, or links
// into a folder of their targets.
void make_earlier_outputs(const Stage& stage, Earlier earlier)
{
    if (earlier == Earlier::none)
        return;
    const StepNames names;
    fs::create_directories(stage.work / "targets");
    for (const std::string& name : {names.text, names.object, names.header, names.depfile}) {
        const std::string bytes = "GOOD OLD " + name + "\n";
        if (earlier == Earlier::files) {
            write_file(stage.work / name, bytes);
        } else {
            write_file(stage.work / "targets" / name, bytes);
            fs::create_symlink("targets/" + name, stage.work / name);
        }
    }
}

// A folder's own time changes when a temporary comes and goes in it (a
// program writes one by name); what it holds is what counts.
FolderSnapshot without_folder_times(FolderSnapshot snapshot)
{
    for (auto& [name, entry] : snapshot) {
        if (entry.kind == "folder")
            entry.modified = 0;
    }
    return snapshot;
}

class AllOrNothing : public ::testing::TestWithParam<AllOrNothingCase> {
  protected:
    void SetUp() override { require_programs(); }
};

TEST_P(AllOrNothing, leaves_every_earlier_output_as_it_was)
{
    const AllOrNothingCase& c = GetParam();
    const Stage stage;
    write_template_object(stage);
    write_file(stage.work / "in.bin", input_bytes(kInputSize, 1));
    make_earlier_outputs(stage, c.earlier);
    std::vector<std::string> arguments = step_arguments(c.form, StepNames{});
    RunOptions options;
    (void)c.failure.fail(stage, arguments, options);
    const FolderSnapshot before = without_folder_times(snapshot_folder(stage.work));

    const ProgramRun run = stage.run(arguments, options);

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(first_line(run.err), "");
    EXPECT_EQ(differences(before, without_folder_times(snapshot_folder(stage.work))), "");
}

INSTANTIATE_TEST_SUITE_P(DatatoolsRun, AllOrNothing, ::testing::ValuesIn(all_or_nothing_cases()),
                         [](const ::testing::TestParamInfo<AllOrNothingCase>& info) {
                             return "row" + std::to_string(info.index);
                         });

// The cases that only POSIX holds (links, signals, strace), left out of the
// list under a launcher rather than skipped.
class PosixStep : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { require_programs(); }
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PosixStep);

// A successful step through links replaces each link's target whole and
// keeps the links; nothing else in the folder changes.
TEST_P(PosixStep, through_links_replaces_each_target_whole_and_keeps_the_link)
{
    for (const Form form : {Form::text_and_object, Form::object_alone}) {
        const Stage stage;
        write_template_object(stage);
        write_file(stage.work / "in.bin", input_bytes(kInputSize, 2));
        make_earlier_outputs(stage, Earlier::links);
        const ProgramRun run = stage.run(step_arguments(form, StepNames{}));
        ASSERT_EQ(run.status, 0) << run.err;
        const StepNames names;
        for (const std::string& name : {names.object, names.header, names.depfile}) {
            EXPECT_TRUE(fs::is_symlink(stage.work / name)) << name;
            EXPECT_NE(read_file(stage.work / "targets" / name).rfind("GOOD OLD", 0), 0U) << name;
        }
        // The object alone leaves the old text alone.
        EXPECT_EQ(read_file(stage.work / "targets" / names.text).rfind("GOOD OLD", 0) == 0, form == Form::object_alone);
        for (const auto& entry : fs::recursive_directory_iterator(stage.work))
            EXPECT_EQ(entry.path().filename().string().find(".datatools-"), std::string::npos) << entry.path();
    }
}

// A link to a file still to be made: the file is made where the link
// points, and the link stays.
TEST_P(PosixStep, a_link_to_no_file_yet_gets_its_file)
{
    const Stage stage;
    write_template_object(stage);
    write_file(stage.work / "in.bin", input_bytes(300, 6));
    fs::create_directories(stage.work / "targets");
    fs::create_symlink("targets/out.o", stage.work / "out.o");
    fs::create_symlink("targets/out.h", stage.work / "out.h");
    const ProgramRun run =
        stage.run({"--header", "out.h", "--template", "template.o", "object", "in.bin", "out.o", "arr"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(stage.work / "out.o"));
    EXPECT_TRUE(fs::is_regular_file(stage.work / "targets" / "out.o"));
    EXPECT_TRUE(fs::is_regular_file(stage.work / "targets" / "out.h"));
}

// ---- a step stopped part-way -------------------------------------------------

// A sparse input far larger than any step here needs to be stopped in.
constexpr std::uint64_t kSparseSize = std::uint64_t{4} << 30;

void make_sparse_input(const Stage& stage)
{
    write_file(stage.scratch / "big.bin", "");
    fs::resize_file(stage.scratch / "big.bin", kSparseSize);
}

const std::vector<std::string> kBigStep = {"--header",   "big.h",  "--depfile",  "big.d", "--template",
                                           "template.o", "object", "../big.bin", "big.o", "big"};

// The big step's files, with earlier outputs that a stopped step leaves as they were.
void stage_big_step(const Stage& stage)
{
    make_sparse_input(stage);
    write_template_object(stage);
    for (const char* name : {"big.o", "big.h", "big.d"})
        write_file(stage.work / name, std::string("GOOD OLD ") + name + "\n");
}

// Starts the big step and waits until it is part-way (64 MiB read); part_way
// is false when it ended or never began first.
pid_t start_big_step_part_way(const Stage& stage, bool& part_way)
{
    const pid_t child = start_step(stage, kBigStep);
    part_way = child > 0 && wait_until_read(child, std::uint64_t{64} << 20);
    return child;
}

class SignalledStep : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { require_programs(); }
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SignalledStep);

TEST_P(SignalledStep, ends_by_the_signal_and_leaves_the_folder_as_it_was)
{
    const int signal_number = GetParam();
    const Stage stage;
    stage_big_step(stage);
    const FolderSnapshot before = snapshot_folder(stage.work);

    bool part_way = false;
    const pid_t child = start_big_step_part_way(stage, part_way);
    ASSERT_GT(child, 0);
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(part_way) << "the step ended before it was stopped";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_EQ(differences(before, snapshot_folder(stage.work)), "");
}

INSTANTIATE_TEST_SUITE_P(DatatoolsRun, SignalledStep,
                         ::testing::ValuesIn(under_launcher() ? std::vector<int>{} : kEndingSignals),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// SIGKILL runs no handler: what it leaves (the lock file, and on a system
// without unnamed files a named temporary) goes with the next run of the
// same step, which then succeeds.
TEST_P(PosixStep, killed_step_leaves_nothing_after_the_next_run)
{
    const Stage stage;
    stage_big_step(stage);
    const FolderSnapshot before = snapshot_folder(stage.work);

    bool part_way = false;
    const pid_t child = start_big_step_part_way(stage, part_way);
    ASSERT_GT(child, 0);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(part_way);
    // The earlier object is untouched; no temporary of gigabytes stays.
    std::string left = differences(before, snapshot_folder(stage.work));
    EXPECT_TRUE(left.empty() || left == "new: .big.o.datatools-lock\n") << left;

    // What a run killed where no unnamed file could be made would leave.
    write_file(stage.work / ".big.o.datatools-new", std::string(100000, 'x'));
    fs::resize_file(stage.scratch / "big.bin", 1000);
    const ProgramRun run = stage.run(kBigStep);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::file_size(stage.work / "big.o") > 1000, true);
    for (const auto& entry : fs::directory_iterator(stage.work))
        EXPECT_EQ(entry.path().filename().string().find(".datatools-"), std::string::npos) << entry.path();
}

// An input that becomes shorter while it is read fails the step, and the
// earlier outputs stay.
TEST_P(PosixStep, shrinking_input_fails_the_step_and_leaves_the_earlier_outputs)
{
    const Stage stage;
    stage_big_step(stage);
    const FolderSnapshot before = snapshot_folder(stage.work);

    bool part_way = false;
    const pid_t child = start_big_step_part_way(stage, part_way);
    ASSERT_GT(child, 0);
    // Held still while the file is cut, so that it cannot finish first.
    kill(child, SIGSTOP);
    fs::resize_file(stage.scratch / "big.bin", std::uint64_t{1} << 20);
    kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(part_way);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(differences(before, snapshot_folder(stage.work)), "");
}

// ---- two steps on one output -------------------------------------------------

// The first step is held at its first rename (strace delays it); the second,
// started meanwhile, waits for it, so the outputs end as the second's alone:
// the header, the depfile and the object agree.
TEST_P(PosixStep, two_steps_take_turns_and_the_outputs_agree)
{
    if (std::system("strace -V > /dev/null 2>&1") != 0)
        return skip_or_fail_for_want_of("strace");
    const Stage stage;
    write_template_object(stage);
    write_file(stage.work / "first.bin", input_bytes(300016, 3));
    write_file(stage.work / "second.bin", input_bytes(300000, 4));
    const auto step = [](const char* input) {
        return std::vector<std::string>{"--header",   "out.h",  "--depfile", "out.d", "--template",
                                        "template.o", "object", input,       "out.o", "arr"};
    };
    // The second's outputs made alone, to compare with.
    const ProgramRun alone =
        stage.run({"--header", "alone.h", "--template", "template.o", "object", "second.bin", "alone.o", "arr"});
    ASSERT_EQ(alone.status, 0) << alone.err;

    // LeakSanitizer cannot run under ptrace.
    const std::string held =
        "cd '" + stage.work.string() +
        "' && ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=rename,renameat,renameat2 " +
        "-e inject=rename,renameat,renameat2:delay_enter=1500000:when=1 '" + (stage.bin / "datatools-run").string() +
        "' --header out.h --depfile out.d --template template.o object first.bin out.o arr";
    // First with no outputs yet (a lock file beside them), then over the
    // outputs of the round before (the object itself locked).
    for (const bool outputs_there : {false, true}) {
        std::thread first([&held] { EXPECT_EQ(std::system(held.c_str()), 0); });
        for (int wait = 0; wait < 5000 && !outputs_there && !fs::exists(stage.work / ".out.o.datatools-lock"); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(outputs_there ? 600 : 300));
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun second = stage.run(step("second.bin"));
        const auto waited = std::chrono::steady_clock::now() - started;
        first.join();

        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_GT(waited, std::chrono::milliseconds(400)) << "the second step did not wait";
        EXPECT_EQ(read_file(stage.work / "out.o"), read_file(stage.work / "alone.o"));
        const std::string header = read_file(stage.work / "alone.h");
        EXPECT_EQ(read_file(stage.work / "out.h"), header);
        EXPECT_NE(header.find("[300000]"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(DatatoolsRun, PosixStep,
                         ::testing::ValuesIn(under_launcher() ? std::vector<bool>{} : std::vector<bool>{true}),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("posix"); });

// ---- templates -----------------------------------------------------------------

// A static library's first object serves as the template, as it does for
// --describe-template, and gives the same object as the object itself.
TEST(StaticLibraryTemplate, gives_the_object_of_its_first_member)
{
    require_programs();
    if (std::system("ar --version > /dev/null 2>&1") != 0)
        return skip_or_fail_for_want_of("ar");
    const Stage stage;
    write_template_object(stage);
    write_file(stage.work / "in.bin", input_bytes(300, 5));
    const std::string archive = "cd '" + stage.work.string() + "' && ar rcs lib.a template.o";
    ASSERT_EQ(std::system(archive.c_str()), 0);
    const ProgramRun described = stage.run({"--describe-template", "lib.a"});
    EXPECT_EQ(described.status, 0) << described.err;
    const ProgramRun from_library = stage.run({"--template", "lib.a", "object", "in.bin", "lib.o", "arr"});
    const ProgramRun from_object = stage.run({"--template", "template.o", "object", "in.bin", "plain.o", "arr"});
    ASSERT_EQ(from_library.status, 0) << from_library.err;
    ASSERT_EQ(from_object.status, 0) << from_object.err;
    EXPECT_EQ(read_file(stage.work / "lib.o"), read_file(stage.work / "plain.o"));
}

}  // namespace
