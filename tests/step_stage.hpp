// The three programs side by side in a bin folder, as an install or an
// unpacked archive has them, and a work folder in which datatools-run runs:
// the stage of the end-to-end suites of datatools-run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_program.hpp"
#include "tests/support.hpp"

// A program's file name on the platform under test.
inline std::string exe(const std::string& name)
{
    return under_launcher() ? name + ".exe" : name;
}

struct Stage {
    ScratchFolder scratch;
    std::filesystem::path bin = scratch / "bin";
    std::filesystem::path work = scratch / "work";

    Stage()
    {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(work);
        for (const char* name : {"datatools-run", "mkarray", "resstamp"})
            std::filesystem::copy_file(tool_program(name), bin / exe(name));
    }

    ProgramRun run(const std::vector<std::string>& arguments, RunOptions options = {}) const
    {
        options.working_folder = work;
        return run_program((bin / exe("datatools-run")).string(), arguments, options);
    }
};
