// The temporaries a process has open, by name, for the handler that
// removes them when the process is interrupted: kTemporaryCount slots, an
// empty name a free slot. Shared by each system's temporary files.
#pragma once

#include <cstddef>

#include "platform/temporary.hpp"

extern char pending_temporaries[kTemporaryCount][kTemporaryNameCapacity];

// The slot holding name ("" finds a free one), or kTemporaryCount.
std::size_t pending_slot(const char* name);

// Takes name into a free slot (none free: it is not taken), or frees the
// slot that holds it. On POSIX, call with the interrupting signals held.
void add_pending(const char* name);
void remove_pending(const char* name);
