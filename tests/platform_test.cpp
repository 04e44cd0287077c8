// Finding the program file from the command word, as a POSIX shell did;
// telling files apart and replacing one by a complete new file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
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

TEST(FileIdentity, tells_the_same_file_through_links_and_another_file_apart)
{
    ScratchFolder folder;
    write_file(folder / "in.bin", "x");
    write_file(folder / "other.bin", "x");
    fs::create_symlink("in.bin", folder / "link.bin");
    fs::create_hard_link(folder / "in.bin", folder / "hard.bin");
    std::FILE* open_input = std::fopen((folder / "in.bin").c_str(), "rb");
    ASSERT_NE(open_input, nullptr);
    const FileIdentity input = identify_open_file(open_input);
    (void)std::fclose(open_input);
    EXPECT_TRUE(same_file(input, identify_path((folder / "link.bin").c_str())));
    EXPECT_TRUE(same_file(input, identify_path((folder / "hard.bin").c_str())));
    EXPECT_FALSE(same_file(input, identify_path((folder / "other.bin").c_str())));
    EXPECT_FALSE(same_file(input, identify_path((folder / "missing.bin").c_str())));
    EXPECT_TRUE(same_regular_file(input, identify_path((folder / "hard.bin").c_str())));

    // A device is the same file as itself, but never one to replace.
    const FileIdentity device = identify_path("/dev/null");
    EXPECT_TRUE(same_file(device, identify_path("/dev/null")));
    EXPECT_FALSE(same_regular_file(device, identify_path("/dev/null")));
}

TEST(Replacement, takes_the_real_files_place_and_mode_only_when_committed)
{
    ScratchFolder folder;
    const fs::path root = fs::canonical(folder.path());
    write_file(root / "in.bin", "old");
    fs::permissions(root / "in.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("in.bin", root / "link.bin");

    Replacement replacement{};
    std::FILE* file = create_replacement((root / "link.bin").c_str(), replacement);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fs::path(replacement.target), root / "in.bin");
    EXPECT_EQ(fs::path(replacement.temporary).parent_path(), root);
    EXPECT_EQ(fs::status(replacement.temporary).permissions(), fs::status(root / "in.bin").permissions());
    (void)std::fputs("new", file);
    (void)std::fclose(file);
    discard_replacement(replacement);
    EXPECT_EQ(read_file(root / "in.bin"), "old");
    EXPECT_FALSE(fs::exists(replacement.temporary));

    file = create_replacement((root / "link.bin").c_str(), replacement);
    ASSERT_NE(file, nullptr);
    (void)std::fputs("new", file);
    (void)std::fclose(file);
    EXPECT_TRUE(commit_replacement(replacement));
    EXPECT_EQ(read_file(root / "in.bin"), "new");
    EXPECT_TRUE(fs::is_symlink(root / "link.bin"));
    EXPECT_EQ(fs::status(root / "in.bin").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(replacement.temporary));
}

}  // namespace
