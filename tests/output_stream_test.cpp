// The buffered stream: CR LF translation in text mode, order across the
// buffer's end, large pieces, failures, and the message formatter.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "frame/format.hpp"
#include "frame/output_stream.hpp"
#include "tests/support.hpp"

namespace {

// Drives the buffered stream through an in-memory sink and compares the flushed bytes, the number
// of sink writes and the address of the last write with what is expected. Pieces go in through the
// put functions and stay pending until a flush, unless they are too large or handed over as a
// block, so the write counts show when data really left. Each test, and each row of a table,
// builds its own MemoryStream, so neither pending bytes nor a failure carries over from one to the
// next.
struct TranslationCase {
    const char* name;
    std::string input;
    std::string text_mode;
};

// A carriage return already in the input is not taken as half of a pair: "\r\n\r" becomes
// "\r\r\n\r", where only the line feed gains a byte. The last row passes its length of 4 because
// its first byte is zero, at which a string built from the bare literal would end.
const TranslationCase kTranslationCases[] = {
    {"empty", "", ""},
    {"lone_line_feed", "\n", "\r\n"},
    {"line_feeds_in_a_row", "a\n\nb\n", "a\r\n\r\nb\r\n"},
    {"carriage_return_kept_as_data", "\r\n\r", "\r\r\n\r"},
    {"other_control_bytes_unchanged", std::string("\0\t\x1a\xff", 4), std::string("\0\t\x1a\xff", 4)},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* out)
{
    *out << c.name;
}

class Translation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(Translation, text_mode_stores_each_line_feed_as_crlf_and_binary_mode_stores_bytes_as_given)
{
    const TranslationCase& c = GetParam();
    MemoryStream text(OutputMode::text);
    put_bytes(text.stream, c.input.data(), c.input.size());
    EXPECT_TRUE(same_bytes(c.text_mode, text.flushed()));

    MemoryStream binary(OutputMode::binary);
    put_bytes(binary.stream, c.input.data(), c.input.size());
    EXPECT_TRUE(same_bytes(c.input, binary.flushed()));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(OutputStream, Translation, ::testing::ValuesIn(kTranslationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputStream, keeps_order_and_translation_across_the_buffer_end)
{
    MemoryStream memory(OutputMode::text);
    // Leaves room for one byte, while the line feed that follows needs two in text mode, so the CR
    // LF pair has to straddle the buffer's end.
    const std::string filler(kStreamCapacity - 1, 'x');
    put_plain(memory.stream, filler.data(), filler.size());
    put_bytes(memory.stream, "\n\t", 2);
    put_plain(memory.stream, "y", 1);
    EXPECT_TRUE(same_bytes(filler + "\r\n\ty", memory.flushed()));
}

// Pieces that fit are gathered in the buffer; only a binary piece larger than
// the buffer goes to the sink at once, from the caller's memory.
TEST(OutputStream, buffers_what_fits_and_hands_a_larger_binary_piece_over_uncopied)
{
    struct Row {
        std::size_t size;
        int writes_before_flush;
        bool from_callers_memory;
    };
    const Row rows[] = {{1, 0, false},
                        {kStreamCapacity - 1, 0, false},
                        {kStreamCapacity, 0, false},
                        {kStreamCapacity + 1, 1, true},
                        {kStreamCapacity + 7, 1, true}};
    for (const Row& row : rows) {
        MemoryStream memory(OutputMode::binary);
        const std::string piece(row.size, 'x');
        put_bytes(memory.stream, piece.data(), piece.size());
        EXPECT_EQ(memory.writes, row.writes_before_flush) << row.size;
        EXPECT_TRUE(same_bytes(piece, memory.flushed()));
        // The total is one write on either path: up to kStreamCapacity the flush makes it, and
        // above that the piece has already gone out and the flush adds none.
        EXPECT_EQ(memory.writes, 1) << row.size;
        EXPECT_EQ(memory.last_write == piece.data(), row.from_callers_memory) << row.size;
    }

    MemoryStream bytes(OutputMode::binary);
    // Single bytes are gathered too: a hundred calls end in one write.
    for (int i = 0; i < 100; ++i)
        put_byte(bytes.stream, 'b');
    EXPECT_EQ(bytes.flushed(), std::string(100, 'b'));
    EXPECT_EQ(bytes.writes, 1);
}

TEST(OutputStream, hands_a_block_over_uncopied_after_what_is_pending)
{
    MemoryStream memory(OutputMode::binary);
    const std::string block = counting_bytes(100);
    put_plain(memory.stream, "ab", 2);
    // The pending "ab" has to reach the sink before the block does, which makes two writes even
    // before any flush. The second comes from the block's own memory, so the block must stay alive
    // and unchanged during the call.
    put_block(memory.stream, block.data(), block.size());
    EXPECT_EQ(memory.writes, 2);
    EXPECT_EQ(memory.last_write, block.data());
    EXPECT_TRUE(same_bytes("ab" + block, memory.flushed()));
}

TEST(OutputStream, reports_a_failed_write_at_every_later_flush)
{
    MemoryStream memory(OutputMode::text, 1);
    put_bytes(memory.stream, "abc", 3);
    EXPECT_FALSE(flush_stream(memory.stream));
    // More data after the failure must not clear it: the second flush still returns false and
    // nothing of either piece is stored.
    put_bytes(memory.stream, "def", 3);
    EXPECT_FALSE(flush_stream(memory.stream));
    EXPECT_EQ(memory.bytes, "");
}

TEST(OutputStream, writes_decimals_without_padding)
{
    // The lowest values are the edge case, since their magnitude does not fit their own signed
    // type: 9223372036854775808 is one more than LLONG_MAX, so plain negation would overflow.
    const struct {
        long long value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {65535, "65535"},
                 {-1, "-1"},
                 {INT_MIN, "-2147483648"},
                 {LLONG_MIN, "-9223372036854775808"}};
    for (const auto& c : cases) {
        MemoryStream memory(OutputMode::text);
        put_decimal(memory.stream, c.value);
        EXPECT_EQ(memory.flushed(), c.text) << c.value;
    }
}

TEST(Format, fills_placeholders_in_order_through_the_text_stream)
{
    // Line feeds inside a text value are translated like those of the format itself. An unknown
    // placeholder such as %q and a lone % at the end come out as they stand, and a placeholder
    // with no value left yields nothing, so "%s %s" with one value gives "one ".
    const struct {
        const char* format;
        std::vector<FormatValue> values;
        std::string expected;
    } cases[] = {
        {" %s x\n", {text_value("in\nname")}, " in\r\nname x\r\n"},
        {"('%c%c') (%d)", {byte_value(' '), byte_value(' '), number_value(0)}, "('  ') (0)"},
        {"%d|%d", {number_value(-32768), number_value(2147483647)}, "-32768|2147483647"},
        {"100%% %q %", {}, "100% %q %"},
        {"%s %s", {text_value("one")}, "one %s"},
        {"%c", {byte_value(0xFF)}, "\xff"},
    };
    for (const auto& c : cases) {
        MemoryStream memory(OutputMode::text);
        put_formatted(memory.stream, c.format, c.values);
        EXPECT_TRUE(same_bytes(c.expected, memory.flushed())) << c.format;
    }
}

}  // namespace
