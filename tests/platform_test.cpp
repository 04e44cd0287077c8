// Finding the program file from the command word, as a POSIX shell did.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <string>

#include "platform.hpp"
#include "support.hpp"

namespace fs = std::filesystem;

namespace {

void make_file(const fs::path& path, mode_t mode)
{
    write_file(path, "#!/bin/sh\n");
    chmod(path.c_str(), mode);
}

std::string resolved(const char* word, const std::string& search_path)
{
    char out[PATH_MAX];
    return resolve_command_word(word, search_path.c_str(), out) ? std::string(out) : std::string("(none)");
}

TEST(ProgramPath, resolves_a_bare_name_to_the_first_executable_file_in_the_search_path)
{
    ScratchFolder folder;
    const fs::path root = fs::canonical(folder.path());
    fs::create_directories(root / "plain");
    fs::create_directories(root / "dir/tool");
    fs::create_directories(root / "bin");
    make_file(root / "plain/tool", 0644);
    make_file(root / "bin/tool", 0755);
    const std::string skipped =
        (root / "missing").string() + ":" + (root / "plain").string() + ":" + (root / "dir").string();
    EXPECT_EQ(resolved("tool", skipped + ":" + (root / "bin").string()), (root / "bin/tool").string());
    EXPECT_EQ(resolved("tool", skipped), "(none)");
    EXPECT_EQ(resolved("", (root / "bin").string()), "(none)");
}

TEST(ProgramPath, resolves_a_word_with_a_slash_against_the_current_folder)
{
    ScratchFolder folder;
    const fs::path root = fs::canonical(folder.path());
    fs::create_directories(root / "bin");
    make_file(root / "bin/tool", 0755);
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    EXPECT_EQ(resolved("./bin/../bin/tool", ""), (root / "bin/tool").string());
    std::string empty_entry_first = ":";
    empty_entry_first += (root / "nothing").string();
    EXPECT_EQ(resolved("tool", empty_entry_first), "(none)");
    fs::current_path(root / "bin");
    EXPECT_EQ(resolved("tool", "/nonexistent:"), (root / "bin/tool").string());
    fs::current_path(previous);
}

}  // namespace
