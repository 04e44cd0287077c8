// Test helpers: Shift_JIS encoding from an independent encoder, byte
// comparison with a hex view of the first difference, and files in a scratch
// folder; the stream helpers come from stream_support.hpp.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/stream_support.hpp"

// Encodes UTF-8 text as code page 932 through the C library's iconv, so that
// expected message bytes never come from the catalogue under test.
std::string sjis(std::string_view utf8);

// Equal bytes, or a failure that shows both sides in hex around the first
// differing byte.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Bytes 0, 1, 2, ... wrapping at 256: every value appears, in a known order.
std::string counting_bytes(std::size_t size);

// A fresh, empty folder for one test, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};
