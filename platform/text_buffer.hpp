// A piece of text built in a fixed block: the paths, depfile, header and
// command line that datatools-run composes, without a heap or a C++ runtime.
#pragma once

#include <cstddef>
#include <cstring>

// The longest single argument a program can be given: Linux's limit, above
// Windows's whole command line. Blocks that hold an argument are sized from it.
inline constexpr std::size_t kLongestArgument = 131072;

struct TextBuffer {
    char* bytes;
    std::size_t capacity;
    std::size_t size;
    bool overflowed;  // something did not fit; the text must not be used
};

inline TextBuffer text_buffer(char* block, std::size_t capacity)
{
    return TextBuffer{block, capacity, 0, false};
}

inline void append_bytes(TextBuffer& text, const char* bytes, std::size_t size)
{
    if (size > text.capacity - text.size) {
        text.overflowed = true;
        return;
    }
    std::memcpy(text.bytes + text.size, bytes, size);
    text.size += size;
}

inline void append_text(TextBuffer& text, const char* terminated)
{
    append_bytes(text, terminated, std::strlen(terminated));
}

inline void append_byte(TextBuffer& text, char byte)
{
    append_bytes(text, &byte, 1);
}

inline void append_decimal(TextBuffer& text, long long value)
{
    char digits[24];
    std::size_t start = sizeof digits;
    auto magnitude = static_cast<unsigned long long>(value);
    if (value < 0)
        magnitude = 0 - magnitude;
    do {
        digits[--start] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--start] = '-';
    append_bytes(text, digits + start, sizeof digits - start);
}

// Appends what fits of the bytes and drops the rest, noting that something
// was dropped: for output read from elsewhere, kept as far as it goes.
inline void append_what_fits(TextBuffer& text, const char* bytes, std::size_t size)
{
    const std::size_t room = text.capacity - text.size;
    append_bytes(text, bytes, size < room ? size : room);
    if (size > room)
        text.overflowed = true;
}

// Ends the text with a NUL so that it can serve as a C string; false when
// there is no room for it.
inline bool terminate_text(TextBuffer& text)
{
    if (text.overflowed || text.size == text.capacity) {
        text.overflowed = true;
        return false;
    }
    text.bytes[text.size] = '\0';
    return true;
}

// Appends to text the first count bytes of the file at path, or fewer when
// the file is shorter or the text has no more room; false when the file
// cannot be opened or read.
bool append_file_start(TextBuffer& text, const char* path, std::size_t count);

// Writes the text as the whole file at path.
bool write_text_file(const char* path, const TextBuffer& text);
