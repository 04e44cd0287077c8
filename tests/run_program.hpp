// Runs a built program as a user would: an argument vector, a working folder,
// optional standard input, and captured standard output, error and status.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ProgramRun {
    int status;  // the exit status, or minus the signal that ended the process
    std::string out;
    std::string err;
};

struct RunOptions {
    std::filesystem::path working_folder;  // empty: the test's own
    // Start by this bare command word, found through this PATH, instead of the program's path.
    std::optional<std::string> command_word;
    std::optional<std::string> path_variable;
    bool empty_argument_vector = false;
    // Fed through a pipe in pieces of piece_size bytes, with a pause between them.
    std::optional<std::string> standard_input;
    std::size_t piece_size = 4096;
    // A file-size limit in bytes (setrlimit), with SIGXFSZ at its default
    // action unless told to ignore it (for a launcher that cannot).
    std::optional<long> file_size_limit;
    bool file_size_signal_ignored = false;
    // Standard output is a pipe whose reader has already gone; SIGPIPE at its
    // default action. Nothing is captured.
    bool standard_output_reader_gone = false;
    // Started with SIGCHLD ignored, as some daemons and CI runners leave it.
    bool child_signal_ignored = false;
    // Started with no standard output at all (descriptor 1 closed).
    bool standard_output_closed = false;
    // Run as the user nobody and group nogroup (setpriv; the test runs as root).
    bool as_nobody = false;
};

// The program under test: the variable TOOL_PROGRAM_<NAME> (say, TOOL_PROGRAM_MKARRAY)
// when set, otherwise the build's own program.
std::string tool_program(const std::string& name);

// A command that starts the program (say, wine): the variable TOOL_LAUNCHER;
// unset or empty to run the program directly.
std::string tool_launcher();

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const RunOptions& options = {});

// Why the named programs (and the launcher, if any) cannot run here, or ""
// when they can.
std::string programs_missing(const std::vector<std::string>& names);

// Whether the programs run under a launcher (Wine).
bool under_launcher();

// A case that cannot run for want of something on this machine shows as
// skipped; where everything is required (DATATOOLS_REQUIRE_PROGRAMS set, as
// CI does), it fails instead. The caller returns when the case is over.
void skip_or_fail_for_want_of(const std::string& reason);

// The error stream without the lines Wine itself sometimes adds there
// ("wine client error:..."); under no launcher, the stream as it is.
std::string error_stream_apart_from_launcher(const std::string& err);
