// Reading a whole regular file into a fixed block: the same loop on every
// system, over each system's reads.
#include "platform/whole_read.hpp"

WholeRead read_regular_file(const char* path, unsigned char* block, std::size_t capacity, std::size_t& size)
{
    size = 0;
    std::intptr_t handle = 0;
    WholeRead result = open_for_whole_read(path, handle);
    if (result == WholeRead::cannot_read)
        return result;
    while (result == WholeRead::done) {
        // One byte past the capacity tells a file that is too large.
        unsigned char spare = 0;
        unsigned char* const into = size < capacity ? block + size : &spare;
        const std::int64_t got = read_piece(handle, into, size < capacity ? capacity - size : 1);
        if (got < 0)
            result = WholeRead::cannot_read;
        else if (got == 0)
            break;
        else if (size >= capacity)
            result = WholeRead::too_large;
        else
            size += static_cast<std::size_t>(got);
    }
    close_whole_read(handle);
    return result;
}
