// Files a step keeps for a while before they become its outputs, and the
// lock that keeps two steps off one output. A temporary is made beside its
// output and renamed into its place once every output of the step is made;
// on every other path it goes, an interrupting signal included, and where
// the system has files without a name (Linux) it has none until then, so
// that not even SIGKILL leaves it behind. Its name is its output's, so the
// next run of the same step removes what an earlier one could not.
#pragma once

#include <cstddef>
#include <cstdio>

// Room for a temporary's name: the output's folder, its name and a suffix.
inline constexpr std::size_t kTemporaryNameCapacity = DATATOOLS_PATH_CAPACITY + 32;

// The names that may be pending at once: each output of a step and its lock.
inline constexpr std::size_t kTemporaryCount = 6;

// The suffixes after ".NAME" in the output's folder: a temporary's and a lock's.
inline constexpr const char* kTemporarySuffix = ".datatools-new";
inline constexpr const char* kLockSuffix = ".datatools-lock";
// Where a replaced output waits while the new one is renamed in (POSIX).
inline constexpr const char* kAsideSuffix = ".datatools-old";

struct Temporary {
    const char* destination;            // the output it becomes
    char name[kTemporaryNameCapacity];  // beside it: ".NAME.datatools-new"
    std::FILE* file;                    // open for binary writing until close_temporary
    int unnamed;                        // a descriptor holding the file while it has no name, or -1
    bool made;                          // a file exists for it (named or not)
};

// Makes a new temporary for destination, open for binary writing, first
// removing a file of its name that an earlier, ended run left. named_now:
// the file has its name at once, for another program to open. false when
// none can be made.
bool open_temporary(Temporary& temporary, const char* destination, bool named_now);

// Closes the temporary's stream; false when a write or the close failed.
// An unnamed file stays held.
bool close_temporary(Temporary& temporary);

// Gives a closed temporary its name beside the destination; false when it cannot.
bool name_temporary(Temporary& temporary);

// Renames a named temporary over its destination, replacing any file there
// in one step; false when it cannot, the temporary then still there.
bool keep_temporary(Temporary& temporary);

// Removes the temporary, if one was made.
void drop_temporary(Temporary& temporary);

// Exclusive use of an output between steps: a lock file beside it, held for
// the whole step; a second step on the same output waits for the first.
struct StepLock {
    char name[kTemporaryNameCapacity];  // ".NAME.datatools-lock"
    long long handle;                   // the system's descriptor or handle; -1 when not held
};

// Waits for and takes the lock beside path; false when no lock file can be made there.
bool take_lock(StepLock& lock, const char* path);

// Releases the lock and removes its file.
void release_lock(StepLock& lock);

// Writes ".NAME" and suffix after path's folder into name; false when it does not fit.
bool name_beside(const char* path, const char* suffix, char (&name)[kTemporaryNameCapacity]);
