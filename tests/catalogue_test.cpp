// The message catalogue holds each text as its exact Shift_JIS bytes.
#include <gtest/gtest.h>

#include <string_view>

#include "frame/messages.hpp"
#include "tests/support.hpp"

namespace {

struct CatalogueCase {
    const char* name;
    // The bytes as the program holds them, with placeholders such as %s not yet filled in.
    std::string_view stored;
    const char* utf8;
    // Counted apart from the conversion: five two-byte characters and an LF make 11 for no_memory.
    // A stored text that is cut short or has a byte too many fails on this number.
    std::size_t byte_count;
};

const CatalogueCase kCatalogue[] = {
    {"no_memory", messages::no_memory, "メモリなし\n", 11},
    {"cannot_read", messages::cannot_read, " %s が読めない\n", 15},
    {"too_large", messages::too_large, "元データサイズが大きすぎます。", 30},
    {"cannot_write", messages::cannot_write, " %s に書き込めない\n", 19},
    {"mkarray_usage", messages::mkarray_usage, "使い方:\n >%s [入力ファイル名] [出力ファイル名] [変数名]\n", 56},
    {"resstamp_usage", messages::resstamp_usage,
     "使い方:\n >%s [入力ファイル] [出力ファイル] {type('%c%c')} {id(%d)}\n", 67},
    {"mkarray_description", messages::mkarray_description,
     "\n入力ファイルのデータをC言語のテキストデータにして出力ファイル名に書き込みます。\n", 81},
    {"resstamp_description", messages::resstamp_description,
     "\n入力ファイルにQuorvaneリソースヘッダを付加し、出力ファイル名に書き込みます。\n", 78},
};

void PrintTo(const CatalogueCase& c, std::ostream* out)
{
    *out << c.name;
}

class Catalogue : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(Catalogue, holds_the_shift_jis_bytes_of_the_text)
{
    const CatalogueCase& c = GetParam();
    EXPECT_EQ(c.stored.size(), c.byte_count);
    // The readable text is converted to Shift_JIS and compared byte for byte.
    EXPECT_TRUE(same_bytes(sjis(c.utf8), c.stored));
}

// Names each test after its row; GoogleTest needs these names to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, Catalogue, ::testing::ValuesIn(kCatalogue),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
