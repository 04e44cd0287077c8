// Starts programs with fork and exec and collects what they leave behind.
#include "tests/run_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "tests/support.hpp"

// Runs a program in a forked child under chosen conditions and returns its exit status with the
// text of its output and error streams. Program paths and the optional launcher are looked up in
// the environment at each call, with paths fixed at build time as the fallback. A run sets up the
// descriptors in the child, replaces the child by the program, feeds standard input from the
// parent, waits, and only then reads the captured files. Under a launcher, a run may be repeated
// once.
std::string tool_program(const std::string& name)
{
    std::string variable = "TOOL_PROGRAM_" + name;
    std::replace(variable.begin(), variable.end(), '-', '_');
    // The character is taken as unsigned char because toupper is undefined for negative values
    // other than EOF. For "datatools-run" the variable is TOOL_PROGRAM_DATATOOLS_RUN.
    std::transform(variable.begin(), variable.end(), variable.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // A variable set to nothing counts as unset, so the path from the build applies.
    if (const char* configured = std::getenv(variable.c_str()); configured != nullptr && configured[0] != '\0')
        return configured;
    if (name == "mkarray")
        return MKARRAY_PROGRAM;
    if (name == "resstamp")
        return RESSTAMP_PROGRAM;
    if (name == "datatools-run")
        return DATATOOLS_RUN_PROGRAM;
    throw std::invalid_argument("no such tool: " + name);
}

std::string tool_launcher()
{
    const char* launcher = std::getenv("TOOL_LAUNCHER");
    // A std::string must not be built from null; unset and empty both come to mean that there is
    // no launcher.
    return launcher != nullptr ? launcher : "";
}

std::string programs_missing(const std::vector<std::string>& names)
{
    const std::string launcher = tool_launcher();
    // The launcher has to be given as a path: exists() does not search PATH, so a bare command
    // name would be reported as not installed.
    if (under_launcher() && (launcher.find("NOTFOUND") != std::string::npos || !std::filesystem::exists(launcher)))
        return "the launcher '" + launcher + "' is not installed";
    for (const std::string& name : names) {
        if (!std::filesystem::exists(tool_program(name)))
            return tool_program(name) + " is not built";
    }
    // An empty result means that nothing is missing; otherwise the first thing found missing is
    // named.
    return "";
}

bool under_launcher()
{
    return !tool_launcher().empty();
}

// Both macros return from this function alone, so a caller that must not go on has to return by
// itself.
void skip_or_fail_for_want_of(const std::string& reason)
{
    const char* required = std::getenv("DATATOOLS_REQUIRE_PROGRAMS");
    if (required != nullptr && required[0] != '\0')
        GTEST_FAIL() << reason;
    GTEST_SKIP() << reason;
}

std::string error_stream_apart_from_launcher(const std::string& err)
{
    if (!under_launcher())
        return err;
    std::string kept;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(start, end - start);
        // Searching backwards from position 0 can match only at the start of the line, so a line
        // that merely mentions the phrase is kept. A last line without a line feed is handled like
        // the others.
        if (line.rfind("wine client error:", 0) != 0)
            kept += line;
        start = end;
    }
    return kept;
}

namespace {

// Runs in the child and never returns. Every failure leaves through _exit, which skips the exit
// handlers and stdio buffers copied from the test process. Status 127 means that the program could
// not be started and 125 that the size limit could not be set.
[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& arguments,
                             const RunOptions& options)
{
    if (options.empty_argument_vector) {
        // The program starts with an argument count of zero. This path leaves before the launcher,
        // user, PATH, signal and limit settings below, so none of them apply to it.
        char* no_entries[] = {nullptr};
        execve(program.c_str(), no_entries, environ);
        _exit(127);
    }
    std::vector<std::string> words;
    // These words come first, so a launcher runs as the other user as well.
    if (options.as_nobody)
        words.insert(words.end(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
    const std::string launcher = tool_launcher();
    if (!launcher.empty())
        words.push_back(launcher);
    words.push_back(options.command_word.value_or(program));
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> vector;
    // The pointers lead into the strings of words, which must not be changed or moved from here
    // until the exec.
    vector.reserve(words.size() + 1);
    for (std::string& word : words)
        vector.push_back(word.data());
    vector.push_back(nullptr);
    // Set before execvp, which searches this PATH for the first word if that has no slash, even
    // when the word is setpriv or the launcher.
    if (options.path_variable)
        setenv("PATH", options.path_variable->c_str(), 1);
    // The test process may ignore these; a program must meet them at their defaults.
    (void)signal(SIGPIPE, SIG_DFL);
    (void)signal(SIGXFSZ, options.file_size_signal_ignored ? SIG_IGN : SIG_DFL);
    (void)signal(SIGCHLD, options.child_signal_ignored ? SIG_IGN : SIG_DFL);
    // Soft and hard limits are equal, so an unprivileged program cannot raise its own. The limit
    // covers the captured output files too. With SIGXFSZ ignored, a write beyond it fails with an
    // error instead of ending the program.
    if (options.file_size_limit) {
        const rlimit limit{static_cast<rlim_t>(*options.file_size_limit),
                           static_cast<rlim_t>(*options.file_size_limit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(125);
    }
    // Wine's own diagnostics would land in the captured error stream.
    setenv("WINEDEBUG", "-all", 0);
    execvp(vector[0], vector.data());
    _exit(127);
}

// Writes 10 bytes with a piece size of 4 as 4, 4 and 2, pausing after each so that the reader can
// meet them in separate reads. The piece size must be above zero, or the offset would never
// advance.
void feed_in_pieces(int pipe_end, const std::string& bytes, std::size_t piece_size)
{
    // A reader that quits early must not end the test with SIGPIPE.
    (void)signal(SIGPIPE, SIG_IGN);
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece_size) {
        const std::size_t size = std::min(piece_size, bytes.size() - offset);
        if (write(pipe_end, bytes.data() + offset, size) != static_cast<ssize_t>(size))
            break;
        usleep(1000);
    }
    // Closing is what gives the program its end of input; without it, one that reads to the end
    // would wait for more and the parent would wait for it.
    close(pipe_end);
}

}  // namespace

namespace {

// Output goes to files rather than pipes, so a program that writes a lot cannot block on a full
// pipe while the parent is still feeding its input.
ProgramRun run_once(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options)
{
    ScratchFolder capture;
    const std::string out_path = (capture / "stdout").string();
    const std::string err_path = (capture / "stderr").string();
    int input_pipe[2] = {-1, -1};
    if (options.standard_input && pipe(input_pipe) != 0)
        throw std::runtime_error("pipe failed");
    int output_pipe[2] = {-1, -1};
    if (options.standard_output_reader_gone) {
        if (pipe(output_pipe) != 0)
            throw std::runtime_error("pipe failed");
        // Closed before the start, so the program's very first write meets no reader.
        close(output_pipe[0]);
    }

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        if (!options.working_folder.empty() && chdir(options.working_folder.c_str()) != 0)
            _exit(126);
        // Without given input the program reads end of file at once instead of taking the test's
        // own standard input.
        const int input = options.standard_input ? input_pipe[0] : open("/dev/null", O_RDONLY);
        // The child must drop its copy of the writing end, or its own standard input would never
        // reach the end.
        if (options.standard_input)
            close(input_pipe[1]);
        dup2(input, 0);
        if (options.standard_output_reader_gone) {
            dup2(output_pipe[1], 1);
        } else {
            dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        }
        dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        // Done last, because open returns the lowest free descriptor: closed earlier, 1 would have
        // been taken by the error file.
        if (options.standard_output_closed)
            close(1);
        exec_child(program, arguments, options);
    }
    if (options.standard_output_reader_gone)
        close(output_pipe[1]);
    if (options.standard_input) {
        // With the parent's reading end gone, writing to a program that has quit fails at once
        // instead of filling a pipe that nobody empties.
        close(input_pipe[0]);
        feed_in_pieces(input_pipe[1], *options.standard_input, options.piece_size);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    // A death by signal becomes a negative number, so SIGKILL gives -9 and cannot be confused with
    // an exit status, which is 0 to 255.
    const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
    return ProgramRun{status, read_file(out_path), read_file(err_path)};
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options)
{
    ProgramRun run = run_once(program, arguments, options);
    // Under load, Wine now and then fails a program's own start of another
    // with ERROR_INTERNAL_ERROR (1359), which no Windows start gives for a
    // program that exists; such a run is tried once more.
    if (under_launcher() && run.err.find(": error 1359: ") != std::string::npos)
        run = run_once(program, arguments, options);
    // After a repeat only the second result is returned, even if it failed the same way. Its
    // capture files are new, but whatever the first run left in the working folder is still there.
    return run;
}
