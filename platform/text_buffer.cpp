// Reading and writing the small files datatools-run composes, through
// TextBuffer's bounded block.
#include "platform/text_buffer.hpp"

#include <cstdio>

bool append_file_start(TextBuffer& text, const char* path, std::size_t count)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // The read is capped at the room left, so a longer file is cut short without setting
    // overflowed.
    const std::size_t room = text.capacity - text.size;
    const std::size_t read = std::fread(text.bytes + text.size, 1, count < room ? count : room, file);
    text.size += read;
    // A short count may just be the end of the file; only ferror tells a failed read.
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file);  // read only
    return !failed;
}

bool write_text_file(const char* path, const TextBuffer& text)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.bytes, 1, text.size, file) == text.size;
    // Buffered bytes may be written out only here, so a failed close also means an incomplete
    // file.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
