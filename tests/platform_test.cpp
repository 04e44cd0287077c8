// Finding the program file from the command word, as a POSIX shell did;
// telling files apart and replacing one by a complete new file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/program.hpp"
#include "tests/support.hpp"

namespace fs = std::filesystem;

namespace {

// Checks the platform helpers against real files in scratch folders: looking up a command word,
// splitting a path, comparing file identities and rewriting a file in place. The lookup tests lay
// out small trees with chosen permission bits and compare the resolved path as text. The identity
// and rewriting tests work on open files as well as on paths, because both must lead to the same
// file. One lookup test changes the current folder, which the whole process shares, and has to put
// it back.
void make_file(const fs::path& path, mode_t mode)
{
    write_file(path, "#!/bin/sh\n");
    // Sets the bits exactly, whatever the umask left at creation; the lookup tests depend on the
    // execute bits being there or not.
    chmod(path.c_str(), mode);
}

// Turns failure into the text "(none)", so that both outcomes can be compared as strings. The
// buffer is read only after success, as it starts out uninitialised.
std::string resolved(const char* word, const std::string& search_path)
{
    char out[PATH_MAX];
    return resolve_command_word(word, search_path.c_str(), out) ? std::string(out) : std::string("(none)");
}

TEST(ProgramPath, resolves_a_bare_name_to_the_first_executable_file_in_the_search_path)
{
    ScratchFolder folder;
    // The temporary folder may itself be reached through a link, so the expected paths are built
    // from its canonical form.
    const fs::path root = fs::canonical(folder.path());
    fs::create_directories(root / "plain");
    fs::create_directories(root / "dir/tool");
    fs::create_directories(root / "bin");
    make_file(root / "plain/tool", 0644);
    make_file(root / "bin/tool", 0755);
    // Three entries to pass over: a folder that does not exist, one whose "tool" has no execute
    // bit, and one where "tool" is a folder, which an execute-bit check alone would accept.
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
    // Kept for the end of the test, since tests that run later in the same process would otherwise
    // start in the scratch folder.
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    EXPECT_EQ(resolved("./bin/../bin/tool", ""), (root / "bin/tool").string());
    // An empty entry stands for the current folder. That is root here, which holds bin/tool but no
    // tool of its own, so nothing is found.
    std::string empty_entry_first = ":";
    empty_entry_first += (root / "nothing").string();
    EXPECT_EQ(resolved("tool", empty_entry_first), "(none)");
    // With bin as the current folder, the empty entry after the trailing colon does find the tool.
    fs::current_path(root / "bin");
    EXPECT_EQ(resolved("tool", "/nonexistent:"), (root / "bin/tool").string());
    fs::current_path(previous);
}

// A temporary beside an output is made in the output's folder part; on
// POSIX a colon is part of a name.
TEST(Paths, folder_part_ends_at_the_last_separator)
{
    // The size counts the separator itself, so "out/a.c" gives 4 for "out/" and "/a.c" gives 1. A
    // path without a separator gives 0.
    const std::pair<const char*, std::size_t> cases[] = {
        {"a.c", 0}, {"out/a.c", 4}, {"/a.c", 1}, {"a/b/c.h", 4}, {"out/", 4}, {"C:a.c", 0}, {"", 0},
    };
    for (const auto& [path, size] : cases)
        EXPECT_EQ(folder_part_size(path), size) << path;
}

TEST(FileIdentity, tells_the_same_file_through_links_and_another_file_apart)
{
    ScratchFolder folder;
    write_file(folder / "in.bin", "x");
    write_file(folder / "other.bin", "x");
    // The target of a symbolic link is resolved from the link's own folder, so the bare name works
    // whatever the current folder is.
    fs::create_symlink("in.bin", folder / "link.bin");
    fs::create_hard_link(folder / "in.bin", folder / "hard.bin");
    std::FILE* open_input = std::fopen((folder / "in.bin").c_str(), "rb");
    ASSERT_NE(open_input, nullptr);
    const FileIdentity input = identify_open_file(open_input);
    (void)std::fclose(open_input);
    EXPECT_TRUE(same_identity(input, identify_path((folder / "link.bin").c_str())));
    EXPECT_TRUE(same_identity(input, identify_path((folder / "hard.bin").c_str())));
    EXPECT_FALSE(same_identity(input, identify_path((folder / "other.bin").c_str())));
    EXPECT_FALSE(same_identity(input, identify_path((folder / "missing.bin").c_str())));
    EXPECT_TRUE(rewritten_in_place(input, identify_path((folder / "hard.bin").c_str())));

    // A device is the same file as itself, but never one to replace.
    const FileIdentity device = identify_path("/dev/null");
    EXPECT_TRUE(same_identity(device, identify_path("/dev/null")));
    EXPECT_FALSE(rewritten_in_place(device, identify_path("/dev/null")));
}

TEST(InPlace, opens_without_emptying_then_cuts_and_writes_at_the_start)
{
    ScratchFolder folder;
    write_file(folder / "in.bin", "original bytes");
    std::FILE* file = open_without_emptying((folder / "in.bin").c_str());
    ASSERT_NE(file, nullptr);
    // Read before anything is written, to show that opening alone left the content in place.
    EXPECT_EQ(read_file(folder / "in.bin"), "original bytes");
    EXPECT_TRUE(rewritten_in_place(identify_open_file(file), identify_path((folder / "in.bin").c_str())));

    // This descriptor must outlive the fclose below, which also flushes "NEW" to the file; the
    // later steps work through it alone.
    const int kept = duplicate_descriptor(descriptor_of(file));
    ASSERT_GE(kept, 0);
    (void)std::fputs("NEW", file);
    (void)std::fclose(file);
    const auto* put_back = reinterpret_cast<const unsigned char*>("ORI");
    // The bytes must land at offset 0 although "NEW" was written before. The content goes from
    // "NEWginal bytes" to "ORIginal bytes", and the cut to 5 leaves "ORIgi".
    EXPECT_TRUE(write_at_start(kept, put_back, 3));
    EXPECT_TRUE(cut_file(kept, 5));
    close_descriptor(kept);
    EXPECT_EQ(read_file(folder / "in.bin"), "ORIgi");

    // A file that does not exist is created empty, but a missing folder is not created and gives
    // null.
    file = open_without_emptying((folder / "new.bin").c_str());
    ASSERT_NE(file, nullptr);
    (void)std::fclose(file);
    EXPECT_EQ(read_file(folder / "new.bin"), "");
    EXPECT_EQ(open_without_emptying((folder / "missing/x.bin").c_str()), nullptr);
}

}  // namespace
