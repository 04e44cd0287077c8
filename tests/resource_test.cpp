// resstamp's arguments and the stamped resource file.
#include <gtest/gtest.h>

#include <string>

#include "resstamp/resource.hpp"
#include "tests/support.hpp"

namespace {

// Runs the argument conversions and the header writer on tables of inputs and checks the resulting
// file byte by byte. Most file checks go through one helper, which lays out a buffer as the writer
// needs it, collects the output in memory and records how it was written. The expected layout is
// "FR", two type bytes, the length in 16-byte units and the identifier, both low byte first, and
// then the data.
struct Stamped {
    std::string file;
    int writes;
    bool written_from_buffer;  // the sink got the input buffer itself, not a copy
};

Stamped stamp(const std::string& data, const ResourceArgs& args)
{
    // The writer takes a buffer with room for the header in front of the data, while the length
    // passed to it counts the data alone.
    std::string buffer(kResourceHeaderSize, '\0');
    buffer += data;
    MemoryStream memory(OutputMode::binary);
    write_resource(memory.stream, reinterpret_cast<unsigned char*>(buffer.data()),
                   static_cast<std::int32_t>(data.size()), args);
    std::string file = memory.flushed();
    // The write count and the last address are read after the flush, when they are final, and the
    // address is compared while the buffer still exists.
    return Stamped{file, memory.writes, memory.last_write == buffer.data()};
}

TEST(ResourceIdentifier, converts_decimal_text_with_wrap_around)
{
    // Digits are read as decimal up to the first other byte, after optional white space and at
    // most one sign, so "010" is 10 and "0x1F" is 0. Overflow wraps at 32 bits: 4294967297 is 2^32
    // + 1 and gives 1. The file keeps just the low 16 bits: 70000 is 0x11170 and is stored as 70
    // 11.
    const struct {
        const char* text;
        std::int32_t id;
        unsigned char low;
        unsigned char high;
    } cases[] = {
        {"0", 0, 0x00, 0x00},
        {"5", 5, 0x05, 0x00},
        {"300", 300, 0x2C, 0x01},
        {"65535", 65535, 0xFF, 0xFF},
        {"65536", 65536, 0x00, 0x00},
        {"65537", 65537, 0x01, 0x00},
        {"70000", 70000, 0x70, 0x11},
        {"-1", -1, 0xFF, 0xFF},
        {"-32768", -32768, 0x00, 0x80},
        {"+42", 42, 0x2A, 0x00},
        {"2147483647", 2147483647, 0xFF, 0xFF},
        {"2147483648", INT32_MIN, 0x00, 0x00},
        {"4294967297", 1, 0x01, 0x00},
        {"-4294967297", -1, 0xFF, 0xFF},
        {"99999999999999999999", static_cast<std::int32_t>(0x630FFFFFU), 0xFF, 0xFF},
        {"010", 10, 0x0A, 0x00},
        {"0x1F", 0, 0x00, 0x00},
        {"12abc", 12, 0x0C, 0x00},
        {"abc", 0, 0x00, 0x00},
        {"", 0, 0x00, 0x00},
        {"- 5", 0, 0x00, 0x00},
        {"+-5", 0, 0x00, 0x00},
        {"--5", 0, 0x00, 0x00},
        {" \t\n\v\f\r7", 7, 0x07, 0x00},
        {"7 8", 7, 0x07, 0x00},
        {"\xA0"
         "7",
         0, 0x00, 0x00},
        {"\x82\x54", 0, 0x00, 0x00},  // full-width 5 in Shift_JIS
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_identifier(c.text), c.id) << '"' << c.text << '"';
        const std::string file = stamp("", ResourceArgs{{'A', 'B'}, convert_identifier(c.text)}).file;
        // Plain char may be signed, in which case 0xFF would compare as -1 without the cast.
        EXPECT_EQ(static_cast<unsigned char>(file[6]), c.low) << c.text;
        EXPECT_EQ(static_cast<unsigned char>(file[7]), c.high) << c.text;
    }
}

TEST(ResourceType, takes_the_first_two_bytes_as_they_stand)
{
    // Missing bytes become zero and surplus ones are dropped. The pair 83 5C shows that a second
    // byte equal to a backslash gets no special treatment.
    const struct {
        const char* text;
        unsigned char first;
        unsigned char second;
    } cases[] = {
        {"AB", 'A', 'B'}, {"Z", 'Z', 0}, {"abc", 'a', 'b'}, {"\x83\x5c", 0x83, 0x5C}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        const auto type = take_resource_type(c.text);
        EXPECT_EQ(type[0], c.first) << c.text;
        EXPECT_EQ(type[1], c.second) << c.text;
    }
}

TEST(ResourceType, never_reads_past_an_empty_argument)
{
    // The byte after the terminator is not zero: reading it would show.
    const char argument[2] = {'\0', 'X'};
    EXPECT_EQ(take_resource_type(argument)[1], 0);
}

TEST(ResourceArguments, parses_entries_three_and_four)
{
    // The words are writable arrays because the parser takes them as main gets them, through
    // pointers to non-const char. The list ends with a null pointer as argv does.
    char program[] = "resstamp";
    char in[] = "in";
    char out[] = "out";
    char type[] = "TX";
    char id[] = "-2";
    char* arguments[] = {program, in, out, type, id, nullptr};
    const ResourceArgs args = parse_resource_args(arguments);
    EXPECT_EQ(args.type[0], 'T');
    EXPECT_EQ(args.type[1], 'X');
    EXPECT_EQ(args.id, -2);
}

TEST(ResourceHeader, counts_the_file_length_in_sixteen_byte_units_rounded_up)
{
    // The count is (n + 8 + 15) / 16 in whole numbers, the 8 being the header. For n = 8 the file
    // has 16 bytes and gives 1; for n = 9 it has 17 and gives 2.
    const struct {
        std::size_t n;
        unsigned paragraphs;
    } cases[] = {{0, 1},        {8, 1},        {9, 2},        {24, 2},       {25, 3},
                 {65512, 4095}, {65513, 4096}, {65528, 4096}, {65529, 4097}, {65535, 4097}};
    for (const auto& c : cases) {
        const std::string data = counting_bytes(c.n);
        const std::string file = stamp(data, ResourceArgs{{'R', 'T'}, 1}).file;
        // Ends the test on a wrong size, because the lines below index into the header.
        ASSERT_EQ(file.size(), c.n + 8);
        EXPECT_EQ(file.substr(0, 2), "FR");
        // Both bytes are widened as unsigned values; a sign-extended byte would set the upper bits
        // of the result.
        const unsigned paragraphs =
            static_cast<unsigned char>(file[4]) | static_cast<unsigned>(static_cast<unsigned char>(file[5])) << 8;
        EXPECT_EQ(paragraphs, c.paragraphs) << c.n;
        EXPECT_TRUE(same_bytes(data, std::string_view(file).substr(8)));
    }
}

TEST(ResourceHeader, stamps_the_worked_examples_byte_for_byte)
{
    // Three data bytes and the header make 11, which rounds up to one unit. The explicit length is
    // needed because the expected bytes contain zeros.
    EXPECT_TRUE(same_bytes(std::string("\x46\x52\x41\x42\x01\x00\x05\x00\x01\x02\x03", 11),
                           stamp("\x01\x02\x03", ResourceArgs{{'A', 'B'}, 5}).file));

    // 100 + 8 = 108 bytes take 7 units, the identifier 300 is 0x012C and is stored as 2C 01, and
    // "Z" leaves the second type byte zero.
    const std::string file = stamp(std::string(100, '\x07'), ResourceArgs{take_resource_type("Z"), 300}).file;
    EXPECT_EQ(file.size(), 108U);
    EXPECT_TRUE(same_bytes(std::string("\x46\x52\x5A\x00\x07\x00\x2C\x01", 8), file.substr(0, 8)));
}

TEST(ResourceHeader, leaves_header_and_data_in_one_write_from_the_input_buffer)
{
    // Either side of the stream's 64 KiB buffer: the file fits it, fills it, exceeds it.
    for (const std::size_t n : {0, 1, 65527, 65528, 65529, 65535}) {
        // The exact fill is n = 65528, which the 8 header bytes bring to 65536.
        const std::string data = counting_bytes(n);
        const Stamped stamped = stamp(data, ResourceArgs{{'A', 'B'}, 1});
        EXPECT_TRUE(same_bytes(data, std::string_view(stamped.file).substr(8))) << n;
        EXPECT_EQ(stamped.writes, 1) << n;
        // This holds even for small files that would fit the stream's buffer, so they must not be
        // gathered there first.
        EXPECT_TRUE(stamped.written_from_buffer) << n;
    }
}

}  // namespace
