// What a work folder holds, entry by entry, as far as a step could change
// it (names, kinds, bytes, inodes and modification times), and the
// differences between two such snapshots: how the end-to-end suites of
// datatools-run tell that a step changed nothing but its own outputs.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/step_stage.hpp"
#include "tests/support.hpp"

// What a folder holds, entry by entry, as far as a step could change it.
struct Entry {
    std::string kind;  // "file", "link -> target", "folder", "other"
    std::string bytes;
    ino_t inode;
    long long modified;

    bool operator==(const Entry&) const = default;
};

using FolderSnapshot = std::map<std::string, Entry>;

inline FolderSnapshot snapshot_folder(const std::filesystem::path& folder)
{
    FolderSnapshot entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat status {};
        EXPECT_EQ(lstat(item.path().c_str(), &status), 0);
        Entry entry{"other", "", status.st_ino,
                    static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
        if (S_ISLNK(status.st_mode))
            entry.kind = "link -> " + std::filesystem::read_symlink(item.path()).string();
        else if (S_ISDIR(status.st_mode))
            entry.kind = "folder";
        else if (S_ISREG(status.st_mode)) {
            entry.kind = "file";
            entry.bytes = read_file(item.path());
        }
        // Lexically: std::filesystem::relative would follow a link to the file it names.
        entries[item.path().lexically_relative(folder).generic_string()] = entry;
    }
    return entries;
}

inline std::string differences(const FolderSnapshot& before, const FolderSnapshot& after)
{
    std::string text;
    for (const auto& [name, entry] : before) {
        const auto found = after.find(name);
        if (found == after.end())
            text += "gone: " + name + "\n";
        else if (!(found->second == entry))
            text += "changed: " + name + " (" + entry.kind + " -> " + found->second.kind + ")\n";
    }
    for (const auto& [name, entry] : after) {
        if (!before.contains(name))
            text += "new: " + name + "\n";
    }
    return text;
}

// An object of this machine's C compiler, as a build makes the template.
inline void write_template_object(const Stage& stage)
{
    write_file(stage.work / "template.c", read_file(DATATOOLS_TEMPLATE_SOURCE));
    const std::string command =
        "cc -c -o '" + (stage.work / "template.o").string() + "' '" + (stage.work / "template.c").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(stage.work / "template.c");
}
