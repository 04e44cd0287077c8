// Files a step keeps for a while before they become its outputs: made new
// beside the output, renamed into its place, and removed on every other
// path, an interrupting signal included.
#pragma once

#include <cstddef>
#include <cstdio>

// Room for a temporary's name: the output's folder and a short name.
inline constexpr std::size_t kTemporaryNameCapacity = DATATOOLS_PATH_CAPACITY + 32;

// Creates a new file in the folder of path, of a name starting
// ".datatools-", open for binary writing; its name goes into name, and it is removed should the process be
// interrupted (SIGINT, SIGTERM, SIGHUP; a console's Ctrl-C or close) before
// keep_temporary or drop_temporary. nullptr when none can be made. At most
// kTemporaryCount are open at once.
inline constexpr std::size_t kTemporaryCount = 2;
std::FILE* create_temporary(const char* path, char (&name)[kTemporaryNameCapacity]);

// Renames the temporary over path, replacing any file there in one step;
// false when it cannot, the temporary then still there.
bool keep_temporary(char (&name)[kTemporaryNameCapacity], const char* path);

// Removes the temporary, if one is named.
void drop_temporary(char (&name)[kTemporaryNameCapacity]);
