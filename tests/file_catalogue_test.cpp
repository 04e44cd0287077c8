// The file catalogue: its layout written and read back through the C and
// C++ interfaces, SHA-256 against FIPS 180-4's vectors and sha256sum, the
// names it refuses, and the stream from real files that change under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue_writer.hpp"
#include "catalogue/sha256.hpp"
#include "datatools/catalogue.hpp"
#include "tests/file_catalogue_support.hpp"
#include "tests/support.hpp"

extern "C" {
std::size_t c99_count(const void* catalogue);
void c99_at(const void* catalogue, std::size_t index, datatools_file* file);
int c99_find(const void* catalogue, const char* name, datatools_file* file);
}
std::string cxx17_find_and_list(const void* array, std::string_view name, std::string_view folder);

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string hex(const unsigned char* bytes, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        char pair[3];
        (void)std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string sha256_hex(std::string_view bytes, std::size_t piece = 1 << 20)
{
    Sha256 hash;
    sha256_init(hash);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        sha256_update(hash, reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                      std::min(piece, bytes.size() - at));
    unsigned char digest[kSha256Size];
    sha256_final(hash, digest);
    return hex(digest, sizeof digest);
}

std::string_view as_text(const std::vector<unsigned char>& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<unsigned char> written(const Files& files, std::uint32_t alignment = 0)
{
    WrittenCatalogue catalogue = write_catalogue(files, alignment);
    EXPECT_FALSE(catalogue.refused) << catalogue.words;
    return catalogue.bytes;
}

// Every file read back through both interfaces: in name order, each with its
// bytes, its 0 byte after them, its hash, its place aligned, and found by name.
void expect_reads_back(const std::vector<unsigned char>& bytes, const Files& files, std::uint32_t alignment)
{
    const std::map<std::string, std::string> expected(files.begin(), files.end());
    const void* const array = bytes.data();
    const datatools::catalogue catalogue{array};
    ASSERT_EQ(catalogue.size(), expected.size());
    ASSERT_EQ(c99_count(array), expected.size());
    auto next = expected.begin();
    std::size_t index = 0;
    for (datatools::file file : catalogue) {
        SCOPED_TRACE(next->first);
        EXPECT_EQ(file.name(), next->first);
        EXPECT_TRUE(same_bytes(next->second, file.text()));
        EXPECT_EQ(file.size(), next->second.size());
        EXPECT_EQ(*(file.text().data() + file.size()), '\0');
        EXPECT_EQ(*(file.name().data() + file.name().size()), '\0');
        EXPECT_EQ(hex(file.sha256(), 32), sha256_hex(next->second));
        const auto offset =
            static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(file.text().data()) - bytes.data());
        EXPECT_EQ(offset % alignment, 0U);
        const std::span<const std::byte> span = file.bytes();
        EXPECT_EQ(static_cast<const void*>(span.data()), static_cast<const void*>(file.text().data()));
        EXPECT_EQ(span.size(), file.size());

        datatools_file in_c{};
        c99_at(array, index, &in_c);
        EXPECT_EQ(std::string_view(in_c.name), next->first);
        EXPECT_EQ(in_c.data, reinterpret_cast<const unsigned char*>(file.text().data()));
        EXPECT_EQ(in_c.size, file.size());
        EXPECT_EQ(in_c.sha256, file.sha256());

        datatools_file found{};
        ASSERT_EQ(c99_find(array, next->first.c_str(), &found), 1);
        EXPECT_EQ(found.data, in_c.data);
        const std::optional<datatools::file> by_name = catalogue.find(next->first);
        ASSERT_TRUE(by_name.has_value());
        EXPECT_EQ(by_name->text().data(), file.text().data());
        ++next;
        ++index;
    }
    EXPECT_EQ(index, expected.size());
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

void put_u64(std::string& bytes, std::size_t at, std::uint64_t value)
{
    for (std::size_t i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string from_hex(std::string_view text)
{
    std::string bytes;
    for (std::size_t at = 0; at + 1 < text.size(); at += 2)
        bytes += static_cast<char>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16));
    return bytes;
}

// The lookup table's hash as docs/catalogue.md defines it, written apart
// from the header's.
std::uint64_t documented_hash(std::string_view name)
{
    const auto mix = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * 0x9fb21c651e98df25U;
        return hash ^ (hash >> 29);
    };
    std::uint64_t hash = 0;
    for (std::size_t at = 0; at < name.size(); at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8 && at + i < name.size(); ++i)
            word |= std::uint64_t{static_cast<unsigned char>(name[at + i])} << (8 * i);
        hash = mix(hash, word);
    }
    return mix(hash, name.size());
}

// The layout as docs/catalogue.md gives it, byte for byte, for two files
// listed out of order: "b" of 2 bytes and "a", empty.
TEST(FileCatalogue, writes_the_documented_layout)
{
    std::string expected(264, '\0');
    expected.replace(0, 8, "DTCATALG");
    put_u32(expected, 8, 1);     // version
    put_u32(expected, 12, 16);   // alignment
    put_u64(expected, 16, 2);    // count
    put_u64(expected, 24, 264);  // size
    put_u64(expected, 32, 64);   // entries
    put_u64(expected, 40, 160);  // names
    put_u64(expected, 48, 200);  // hashes
    put_u64(expected, 56, 128);  // lookup
    // Entry 0, "a": its name at 160, 1 byte; its data at 176, none.
    put_u64(expected, 64, 160);
    put_u64(expected, 72, 1);
    put_u64(expected, 80, 176);
    put_u64(expected, 88, 0);
    // Entry 1, "b": its name at 162; its data at 192, 2 bytes.
    put_u64(expected, 96, 162);
    put_u64(expected, 104, 1);
    put_u64(expected, 112, 192);
    put_u64(expected, 120, 2);
    // The lookup table: the names' hashes, the smaller first, each with its entry.
    const std::uint64_t hash_a = documented_hash("a");
    const std::uint64_t hash_b = documented_hash("b");
    put_u64(expected, 128, std::min(hash_a, hash_b));
    put_u64(expected, 136, hash_a < hash_b ? 0 : 1);
    put_u64(expected, 144, std::max(hash_a, hash_b));
    put_u64(expected, 152, hash_a < hash_b ? 1 : 0);
    expected.replace(160, 4, std::string("a\0b\0", 4));
    expected.replace(192, 2, "xy");
    // Each sha256sum's.
    expected.replace(200, 32, from_hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    expected.replace(232, 32, from_hex("769a4e6d0003189c7e96c5d9b7e810a0d11c3a12832527ec94b0f86d277f51ca"));
    EXPECT_TRUE(same_bytes(expected, as_text(written({{"b", "xy"}, {"a", ""}}))));
}

TEST(FileCatalogue, hashes_names_as_documented)
{
    for (const std::string_view name : {"", "a", "1234567", "12345678", "123456789", "web/img/logo.png"})
        EXPECT_EQ(datatools_catalogue_hash(name.data(), name.size()), documented_hash(name)) << name;
}

// Names whose lookup records share one hash are told apart by their bytes:
// every record made to carry the hash of "d".
TEST(FileCatalogue, finds_a_name_among_records_of_one_hash)
{
    std::vector<unsigned char> bytes = written({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
    const std::size_t lookup = datatools_catalogue_u64(bytes.data() + DATATOOLS_CATALOGUE_AT_LOOKUP);
    for (std::size_t index = 0; index < 5; ++index) {
        std::string record(16, '\0');
        put_u64(record, 0, documented_hash("d"));
        put_u64(record, 8, index);
        std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(lookup + 16 * index));
    }
    const datatools::catalogue catalogue{bytes.data()};
    ASSERT_TRUE(catalogue.find("d").has_value());
    EXPECT_EQ(catalogue.find("d")->text(), "4");
    datatools_file file{};
    ASSERT_EQ(c99_find(bytes.data(), "d", &file), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data), "4");
    EXPECT_FALSE(catalogue.find("a").has_value());  // its hash is no longer there
    EXPECT_EQ(c99_find(bytes.data(), "x", &file), 0);
}

TEST(FileCatalogue, reads_back_through_both_interfaces)
{
    const Files files = {
        {"web/index.html", "<!doctype html>\n"},
        {"web/app.js", counting_bytes(4097)},
        {"web/img/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"empty", ""},
        {"model.bin", counting_bytes(65537)},
        {"\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt", "UTF-8 as given"},
        {"z", std::string(1, '\0')},
    };
    expect_reads_back(written(files), files, 16);
}

// Sizes about each boundary of a hash block and of the object route's 64 KiB
// pieces, under every alignment from the least to the largest.
TEST(FileCatalogue, aligns_every_file)
{
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 55, 56, 64, 65, 65535, 65536, 65537};
    for (const std::uint32_t alignment : {0U, 1U, 8U, 16U, 32U, 4096U, 8192U}) {
        SCOPED_TRACE(alignment);
        Files files;
        for (const std::size_t size : sizes)
            files.emplace_back("file-" + std::to_string(size), counting_bytes(size));
        const std::vector<unsigned char> bytes = written(files, alignment);
        const std::uint32_t effective = std::max(alignment, 16U);
        EXPECT_EQ(datatools_catalogue_u32(bytes.data() + DATATOOLS_CATALOGUE_AT_ALIGNMENT), effective);
        EXPECT_EQ(datatools_catalogue_u64(bytes.data() + DATATOOLS_CATALOGUE_AT_SIZE), bytes.size());
        expect_reads_back(bytes, files, effective);
    }
}

TEST(FileCatalogue, refuses_an_alignment_it_cannot_give)
{
    for (const std::uint32_t alignment : {3U, 24U, 16384U, 0x80000000U}) {
        const WrittenCatalogue catalogue = write_catalogue({{"a", "b"}}, alignment);
        EXPECT_TRUE(catalogue.refused) << alignment;
        EXPECT_EQ(catalogue.words, "the alignment is not a power of two up to 8192");
    }
}

TEST(FileCatalogue, depends_on_the_files_not_the_list_order)
{
    Files files = {{"a", "1"}, {"a.b", "22"}, {"a/b", "333"}, {"ab", ""}, {"B", "5"}};
    std::sort(files.begin(), files.end());
    const std::vector<unsigned char> first = written(files);
    do {
        EXPECT_TRUE(same_bytes(as_text(first), as_text(written(files))));
    } while (std::next_permutation(files.begin(), files.end()));
}

TEST(FileCatalogue, empty_catalogue_holds_no_file)
{
    const std::vector<unsigned char> bytes = written({});
    ASSERT_EQ(bytes.size(), 64U);
    const datatools::catalogue catalogue{bytes.data()};
    EXPECT_EQ(catalogue.size(), 0U);
    EXPECT_TRUE(catalogue.begin() == catalogue.end());
    EXPECT_FALSE(catalogue.find("").has_value());
    EXPECT_FALSE(catalogue.find("a").has_value());
    EXPECT_TRUE(catalogue.list("web/").empty());
    datatools_file file{};
    EXPECT_EQ(c99_find(bytes.data(), "a", &file), 0);
}

TEST(FileCatalogue, misses_every_absent_name)
{
    const Files files = {{"b", "1"}, {"b/c", "2"}, {"d.txt", "3"}, {"f", "4"}};
    const std::vector<unsigned char> bytes = written(files);
    const datatools::catalogue catalogue{bytes.data()};
    const std::string_view absent[] = {"",
                                       "a",
                                       "b/",
                                       "b/c/",
                                       "c",
                                       "d",
                                       "d.tx",
                                       "d.txt ",
                                       "g",
                                       "\xff",
                                       "B",
                                       std::string_view("b\0", 2),
                                       std::string_view("f\0", 2)};
    for (const std::string_view name : absent) {
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(catalogue.find(name).has_value());
        if (name.find('\0') != std::string_view::npos)
            continue;  // a C string ends there
        datatools_file file{nullptr, nullptr, 7, nullptr};
        EXPECT_EQ(c99_find(bytes.data(), std::string(name).c_str(), &file), 0);
        EXPECT_EQ(file.size, 7U);  // untouched
    }
    // Past the count: an empty file that no name finds.
    datatools_file past{};
    c99_at(bytes.data(), files.size(), &past);
    EXPECT_STREQ(past.name, "");
    EXPECT_EQ(past.size, 0U);
    EXPECT_EQ(hex(past.sha256, 32), std::string(64, '0'));
}

TEST(FileCatalogue, holds_no_file_in_bytes_of_another_kind)
{
    std::vector<unsigned char> bytes = written({{"a", "b"}});
    bytes[0] = 'X';
    EXPECT_EQ(datatools::catalogue{bytes.data()}.size(), 0U);
    bytes[0] = 'D';
    bytes[DATATOOLS_CATALOGUE_AT_VERSION] = 2;
    EXPECT_EQ(c99_count(bytes.data()), 0U);
    datatools_file file{};
    EXPECT_EQ(c99_find(bytes.data(), "a", &file), 0);
}

std::vector<std::string> names_of(const datatools::file_list& files)
{
    std::vector<std::string> names;
    for (datatools::file file : files)
        names.emplace_back(file.name());
    EXPECT_EQ(names.size(), files.size());
    return names;
}

TEST(FileCatalogue, lists_a_folder_in_name_order)
{
    const Files files = {{"web", "1"},       {"web-old/a", "2"},     {"web.html", "3"},
                         {"web/z.css", "4"}, {"web/img/b.png", "5"}, {"web/a.js", "6"},
                         {"web0", "7"},      {"webb/x", "8"},        {"a", "9"}};
    const std::vector<unsigned char> bytes = written(files);
    const datatools::catalogue catalogue{bytes.data()};
    struct ListCase {
        std::string_view folder;
        std::vector<std::string> names;
    };
    const ListCase cases[] = {
        {.folder = "web/", .names = {"web/a.js", "web/img/b.png", "web/z.css"}},
        {.folder = "web", .names = {"web/a.js", "web/img/b.png", "web/z.css"}},
        {.folder = "web/img/", .names = {"web/img/b.png"}},
        {.folder = "we", .names = {}},
        {.folder = "web/a.js", .names = {}},
        {.folder = "zzz", .names = {}},
        {.folder = "",
         .names = {"a", "web", "web-old/a", "web.html", "web/a.js", "web/img/b.png", "web/z.css", "web0", "webb/x"}},
    };
    for (const ListCase& listing : cases)
        EXPECT_EQ(names_of(catalogue.list(listing.folder)), listing.names) << listing.folder;
}

TEST(FileCatalogue, reads_the_same_under_cxx17)
{
    const std::vector<unsigned char> bytes = written({{"web/a.js", "js"}, {"web/b.css", "css"}, {"z", "zz"}});
    EXPECT_EQ(cxx17_find_and_list(bytes.data(), "web/b.css", "web/"), "css\nweb/a.js\nweb/b.css");
    EXPECT_EQ(cxx17_find_and_list(bytes.data(), "web", "z"), "(missing)");
}

TEST(FileCatalogue, refuses_names_no_file_has)
{
    struct NameCase {
        std::string name;
        const char* words;
    };
    const NameCase cases[] = {
        {.name = "", .words = "a file's name is empty"},
        {.name = "/a", .words = "the name \"/a\" begins with \"/\""},
        {.name = "/", .words = "the name \"/\" begins with \"/\""},
        {.name = "a/", .words = "the name \"a/\" ends with \"/\""},
        {.name = "a//b", .words = "the name \"a//b\" holds an empty part"},
        {.name = ".", .words = "the name \".\" holds a \".\" part"},
        {.name = "..", .words = "the name \"..\" holds a \"..\" part"},
        {.name = "a/./b", .words = "the name \"a/./b\" holds a \".\" part"},
        {.name = "a/..", .words = "the name \"a/..\" holds a \"..\" part"},
        {.name = "../a", .words = "the name \"../a\" holds a \"..\" part"},
        {.name = std::string("a\0b", 3), .words = "the name \"a\\0b\" holds a NUL byte"},
        {.name = "ok", .words = "two files have the name \"ok\""},
    };
    for (const NameCase& refused : cases) {
        const WrittenCatalogue catalogue = write_catalogue({{"ok", "1"}, {refused.name, "2"}, {"z", "3"}});
        EXPECT_TRUE(catalogue.refused) << refused.words;
        EXPECT_EQ(catalogue.words, refused.words);
    }
    // Names that only look like those: each part holds more than dots.
    const Files accepted = {{"...", "1"}, {".a", "2"}, {"a.", "3"}, {"a/.b/..c", "4"}, {"a b\\c", "5"}, {"\x7f", "6"}};
    expect_reads_back(written(accepted), accepted, 16);
}

TEST(FileCatalogue, cuts_a_long_name_short_in_its_line)
{
    const std::string name = "/" + std::string(10000, 'n');
    const WrittenCatalogue catalogue = write_catalogue({{name, ""}});
    ASSERT_TRUE(catalogue.refused);
    EXPECT_EQ(catalogue.words, "the name \"" + name.substr(0, 4096) + "...\" begins with \"/\"");
}

// FIPS 180-4's examples (one block, two blocks, a million 'a's) and the
// padding's boundaries against sha256sum, each hashed in one piece and in
// pieces of 1, 63 and 65 bytes.
TEST(FileCatalogue, sha256_gives_the_standard_digests)
{
    struct DigestCase {
        std::string message;
        const char* digest;
    };
    const DigestCase cases[] = {
        {.message = "abc", .digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {.message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         .digest = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {.message = std::string(1000000, 'a'),
         .digest = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {.message = "", .digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const DigestCase& known : cases)
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1}, std::size_t{63}, std::size_t{65}})
            EXPECT_EQ(sha256_hex(known.message, piece), known.digest) << known.message.size() << " by " << piece;
}

// The stream from real files, drained in pieces of odd sizes as a writer
// would pull it; each hash against sha256sum of the same file.
TEST(FileCatalogue, streams_real_files_with_their_sha256sum)
{
    const ScratchFolder folder;
    const std::size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 65536 + 1, 3 * 65536 + 7};
    std::vector<std::string> names;
    std::vector<std::string> paths;
    Files files;
    for (const std::size_t size : sizes) {
        names.push_back("f" + std::to_string(size));
        paths.push_back((folder / names.back()).string());
        files.emplace_back(names.back(), counting_bytes(size));
        write_file(paths.back(), files.back().second);
    }
    std::vector<CatalogueInput> inputs;
    for (std::size_t i = 0; i < names.size(); ++i)
        inputs.push_back(CatalogueInput{names[i].data(), names[i].size(), paths[i].c_str(), nullptr, 0});

    for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
        auto writer = std::make_unique<CatalogueWriter>();
        ASSERT_EQ(plan_catalogue(*writer, inputs.data(), inputs.size(), 0).words, nullptr);
        std::vector<unsigned char> bytes;
        std::vector<unsigned char> block(capacity);
        for (std::size_t got = 0; (got = next_catalogue_bytes(writer.get(), block.data(), capacity)) > 0;)
            bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        EXPECT_EQ(writer->problem.words, nullptr);
        EXPECT_EQ(bytes.size(), writer->total_size);
        close_catalogue(*writer);
        EXPECT_TRUE(same_bytes(as_text(written(files)), as_text(bytes))) << capacity;
    }

    const std::vector<unsigned char> bytes = written(files);
    const datatools::catalogue read{bytes.data()};
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::FILE* const pipe = popen(("sha256sum '" + paths[i] + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[65] = {};
        ASSERT_EQ(std::fread(line, 1, 64, pipe), 64U);
        ASSERT_EQ(pclose(pipe), 0);
        EXPECT_EQ(hex(read.find(names[i])->sha256(), 32), line) << names[i];
    }
}

// A file that is not what was planned when the stream reaches it stops the
// stream with a line that names it.
TEST(FileCatalogue, stops_when_a_file_changes_under_it)
{
    struct ChangeCase {
        const char* change;
        std::string now;  // the file's bytes when the stream reaches it; "-" removed
        const char* words;
    };
    const ChangeCase cases[] = {
        {.change = "shorter", .now = "abc", .words = "the file became shorter while the catalogue was written"},
        {.change = "emptied", .now = "", .words = "the file became shorter while the catalogue was written"},
        {.change = "longer",
         .now = counting_bytes(70001),
         .words = "the file became longer while the catalogue was written"},
        {.change = "removed", .now = "-", .words = "cannot read"},
    };
    for (const ChangeCase& changed : cases) {
        SCOPED_TRACE(changed.change);
        const ScratchFolder folder;
        const std::string first = (folder / "first").string();
        const std::string second = (folder / "second").string();
        write_file(first, counting_bytes(70000));
        write_file(second, counting_bytes(70000));
        const CatalogueInput inputs[] = {{"a", 1, first.c_str(), nullptr, 0}, {"b", 1, second.c_str(), nullptr, 0}};
        auto writer = std::make_unique<CatalogueWriter>();
        ASSERT_EQ(plan_catalogue(*writer, inputs, 2, 0).words, nullptr);
        // The first file goes by; the second changes before its turn.
        unsigned char block[4096];
        ASSERT_EQ(next_catalogue_bytes(writer.get(), block, sizeof block), sizeof block);
        if (changed.now == "-")
            std::filesystem::remove(second);
        else
            write_file(second, changed.now);
        std::uint64_t total = sizeof block;
        for (std::size_t got = 0; (got = next_catalogue_bytes(writer.get(), block, sizeof block)) > 0;)
            total += got;
        EXPECT_LT(total, writer->total_size);
        EXPECT_STREQ(writer->problem.words, changed.words);
        EXPECT_EQ(writer->problem.file, second.c_str());
        EXPECT_EQ(next_catalogue_bytes(writer.get(), block, sizeof block), 0U);
        close_catalogue(*writer);
    }
}

TEST(FileCatalogue, refuses_a_file_it_cannot_read_when_planning)
{
    const ScratchFolder folder;
    const std::string missing = (folder / "missing").string();
    const std::string inside = (folder / "inside").string();
    std::filesystem::create_directory(inside);
    for (const std::string& path : {missing, inside}) {
        const CatalogueInput input{"a", 1, path.c_str(), nullptr, 0};
        auto writer = std::make_unique<CatalogueWriter>();
        const CatalogueProblem problem = plan_catalogue(*writer, &input, 1, 0);
        EXPECT_STREQ(problem.words, "cannot read");
        EXPECT_EQ(problem.file, path.c_str());
        close_catalogue(*writer);
    }
}

}  // namespace
