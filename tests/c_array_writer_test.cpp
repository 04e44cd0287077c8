// The C array text: exact examples, line boundaries, value fields, names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mkarray/c_array_writer.hpp"
#include "tests/support.hpp"

namespace {

// Returns the bytes write_c_array produces for data. The input is copied first because the writer
// takes a pointer to non-const bytes.
std::string c_array_text(const std::string& data, const char* name)
{
    std::string buffer = data;
    // Text mode turns each LF into CR LF, in the array's name as well as at the line ends.
    MemoryStream memory(OutputMode::text);
    write_c_array(memory.stream, reinterpret_cast<unsigned char*>(buffer.data()),
                  static_cast<std::int32_t>(data.size()), name);
    return memory.flushed();
}

// Reads the text back line by line, independently of how it was written:
// declaration, tab-led continuation lines, 3-wide fields joined by bare
// commas, the closing on the last line, CR LF after every line.
::testing::AssertionResult reads_back_as(const std::string& text, const std::string& name, const std::string& data)
{
    const std::string opening = "char " + name + "[" + std::to_string(data.size()) + "]={";
    if (text.compare(0, opening.size(), opening) != 0)
        return ::testing::AssertionFailure() << "opening differs: " << text.substr(0, opening.size());
    std::vector<std::string> lines;
    std::size_t start = opening.size();
    // Cuts the rest after the opening at each CR LF. start ends up behind the last one, so
    // anything left over shows as start falling short of the text's size.
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start != text.size())
        return ::testing::AssertionFailure() << "bytes after the last CR LF";
    // Rounds up: 16 bytes give 1 line and 17 give 2. Empty data would give 0, yet the writer still
    // closes the braces on a line, so this reader needs at least one byte; the empty array has its
    // own test.
    const std::size_t expected_lines = (data.size() + 15) / 16;
    if (lines.size() != expected_lines)
        return ::testing::AssertionFailure() << lines.size() << " lines, expected " << expected_lines;

    std::size_t index = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string line = lines[k];
        const bool last = k + 1 == lines.size();
        if (k > 0) {
            if (line.empty() || line[0] != '\t')
                return ::testing::AssertionFailure() << "line " << k << " does not begin with a tab";
            line.erase(0, 1);
        }
        const std::string ending = last ? "};" : ",";
        if (line.size() < ending.size() || line.compare(line.size() - ending.size(), ending.size(), ending) != 0)
            return ::testing::AssertionFailure() << "line " << k << " ends wrongly: " << line;
        line.erase(line.size() - ending.size());
        const std::size_t values_on_line = last ? data.size() - 16 * k : 16;
        // Three characters a value and a comma between neighbours: 8 values take 31. Checking the
        // length first keeps the indexing below within the line.
        if (line.size() != values_on_line * 4 - 1)
            return ::testing::AssertionFailure() << "line " << k << " has the wrong length: " << line;
        for (std::size_t v = 0; v < values_on_line; ++v, ++index) {
            if (v > 0 && line[v * 4 - 1] != ',')
                return ::testing::AssertionFailure() << "no comma before value " << index;
            const std::string field = line.substr(v * 4, 3);
            const auto expected = static_cast<unsigned char>(data[index]);
            char wanted[8];
            (void)std::snprintf(wanted, sizeof wanted, "%3u", static_cast<unsigned>(expected));
            if (field != wanted)
                return ::testing::AssertionFailure() << "value " << index << " reads '" << field << "'";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(CArrayWriter, writes_three_bytes_as_a_single_line)
{
    EXPECT_TRUE(same_bytes("char abc[3]={ 65, 10,255};\r\n", c_array_text("A\n\xff", "abc")));
}

TEST(CArrayWriter, writes_forty_bytes_over_three_lines)
{
    const std::string expected =
        "char t[40]={  0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,\r\n"
        "\t 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,\r\n"
        "\t 32, 33, 34, 35, 36, 37, 38, 39};\r\n";
    EXPECT_TRUE(same_bytes(expected, c_array_text(counting_bytes(40), "t")));
}

TEST(CArrayWriter, writes_empty_braces_for_empty_input)
{
    EXPECT_TRUE(same_bytes("char empty[0]={};\r\n", c_array_text("", "empty")));
}

class LineBoundary : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LineBoundary, holds_sixteen_values_a_line_and_the_exact_size)
{
    const std::size_t n = GetParam();
    const std::string data = counting_bytes(n);
    const std::string name = "data_name";
    const std::string text = c_array_text(data, name.c_str());
    EXPECT_TRUE(reads_back_as(text, name, data));
    const std::size_t digits = std::to_string(n).size();
    // "char ", the brackets, "]={", "};" and the last CR LF make 13 characters; n values with n -
    // 1 commas add 4n - 1. Each further line adds CR, LF and a tab. For n = 17: 68 + 12 + 9 + 2 +
    // 3 = 94.
    EXPECT_EQ(text.size(), 4 * n + 12 + name.size() + digits + 3 * ((n - 1) / 16));
}

// The sizes sit on both sides of a full line, at 16 and 32. None is 0, as both the reader and the
// length formula need a byte.
INSTANTIATE_TEST_SUITE_P(CArrayWriter, LineBoundary, ::testing::Values(1, 15, 16, 17, 31, 32, 33, 4096, 65535));

TEST(CArrayWriter, right_aligns_every_value_in_three_characters)
{
    // Covers one, two and three digits. 10, 13 and 26 are LF, CR and Ctrl-Z, which text handling
    // could change if they were written raw and not as digits.
    const struct {
        unsigned char byte;
        const char* field;
    } cases[] = {{0, "  0"},  {9, "  9"},   {10, " 10"},  {13, " 13"},  {26, " 26"},
                 {99, " 99"}, {100, "100"}, {127, "127"}, {128, "128"}, {255, "255"}};
    for (const auto& c : cases) {
        const std::string text = c_array_text(std::string(1, static_cast<char>(c.byte)), "v");
        EXPECT_EQ(text, std::string("char v[1]={") + c.field + "};\r\n") << int{c.byte};
    }
}

TEST(CArrayWriter, writes_the_name_unchanged_except_line_feeds_as_crlf)
{
    // The name is not checked or escaped: an empty one, blanks, brackets and a 0x5C byte all go
    // through. The LF is changed by the stream's text mode.
    const struct {
        const char* name;
        const char* opening;
    } cases[] = {
        {"", "char [1]={"},
        {"9 odd[x] name", "char 9 odd[x] name[1]={"},
        {"\x83\x5c\x8c\xb3", "char \x83\x5c\x8c\xb3[1]={"},
        {"two\nlines", "char two\r\nlines[1]={"},
    };
    for (const auto& c : cases) {
        const std::string text = c_array_text("\x01", c.name);
        EXPECT_EQ(text, std::string(c.opening) + "  1};\r\n") << c.name;
    }
}

}  // namespace
