// Test helpers shared by the unit and end-to-end tests.
#include "tests/support.hpp"

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Converts, compares, loads, stores and generates byte strings for tests, and manages the lifetime
// of a temporary folder. The free functions share no state; ScratchFolder keeps just the path that
// its constructor creates and its destructor removes. A failed conversion or folder creation
// throws std::runtime_error, while a mismatch in same_bytes comes back as a result for the test to
// report.
std::string sjis(std::string_view utf8)
{
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's error value
        throw std::runtime_error("iconv has no CP932 converter");
    std::string in(utf8);
    // CP932 needs at most two bytes per character and UTF-8 at least one, so doubling is enough: 3
    // input bytes get 22.
    std::string out(in.size() * 2 + 16, '\0');
    char* in_next = in.data();
    std::size_t in_left = in.size();
    char* out_next = out.data();
    std::size_t out_left = out.size();
    const std::size_t result = iconv(converter, &in_next, &in_left, &out_next, &out_left);
    // Closed before the result is checked, so the throwing path releases the converter too.
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("text has no CP932 form");
    out.resize(out.size() - out_left);
    return out;
}

static std::string hex_around(std::string_view bytes, std::size_t from, std::size_t to)
{
    std::string out;
    // Two hex digits, a space and the terminating null.
    char cell[4];
    for (std::size_t i = from; i < to && i < bytes.size(); ++i) {
        (void)std::snprintf(cell, sizeof cell, "%02x ", static_cast<unsigned char>(bytes[i]));
        out += cell;
    }
    return out;
}

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::size_t first = 0;
    // When one side is a prefix of the other, this stops at the shorter length.
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
        ++first;
    // The sizes are unsigned, so first - 8 would wrap below 8; a difference at 20 shows bytes 12
    // to 35.
    const std::size_t from = first < 8 ? 0 : first - 8;
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " (expected) and " << actual.size()
                                         << " (actual); first difference at byte " << first << "\n  expected @" << from
                                         << ": " << hex_around(expected, from, first + 16) << "\n  actual   @" << from
                                         << ": " << hex_around(actual, from, first + 16);
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string counting_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 256);
    return bytes;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "datatools-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Removing entries needs owner rights on the folder, which a test may have taken away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}
