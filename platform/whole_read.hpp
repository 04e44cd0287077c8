// What read_regular_file asks of each system: a file opened for reading
// without waiting on a named pipe, and read piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.hpp"

// Opens path for reading into handle: done when it is a regular file,
// not_regular when it is anything else (open all the same), cannot_read when
// it cannot be opened (nothing to close).
WholeRead open_for_whole_read(const char* path, std::intptr_t& handle);

// Reads at most size bytes: how many, 0 at the end, -1 on an error.
std::int64_t read_piece(std::intptr_t handle, unsigned char* into, std::size_t size);

void close_whole_read(std::intptr_t handle);
