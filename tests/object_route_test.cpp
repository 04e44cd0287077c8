// The object route's parts: the definition mkarray wrote, read back exactly,
// and the object files made from it, as the real readers, linkers and
// programs see them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mkarray/c_array_reader.hpp"
#include "mkarray/c_array_writer.hpp"
#include "object/array_placement.hpp"
#include "object/object_file.hpp"
#include "tests/support.hpp"

namespace {

// ---- running the real tools -------------------------------------------------

struct CommandRun {
    int status;  // the exit status, or minus the signal that ended the process
    std::string out;
    std::string err;
};

// Runs words[0], found through PATH, without a shell, in folder (empty: the
// test's own), and keeps its output and error streams.
CommandRun run_command(const std::vector<std::string>& words, const std::filesystem::path& folder = {})
{
    const ScratchFolder capture;
    const std::string out_path = (capture / "out").string();
    const std::string err_path = (capture / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> copies = words;
    std::vector<char*> vector;
    vector.reserve(copies.size() + 1);
    for (std::string& word : copies)
        vector.push_back(word.data());
    vector.push_back(nullptr);
    pid_t child = 0;
    const int started = posix_spawnp(&child, vector[0], &actions, nullptr, vector.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return CommandRun{127, "", "cannot start " + words[0]};
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
    return CommandRun{status, read_file(out_path), read_file(err_path)};
}

bool installed(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// An LLVM tool by its plain name, or by the versioned name a distribution may give it alone.
std::string llvm_tool(const std::string& name)
{
    for (const char* suffix : {"", "-14", "-15", "-16"}) {
        if (installed(name + suffix))
            return name + suffix;
    }
    return name;
}

// Why the programs cannot run here, or "" when they can.
std::string missing(const std::vector<std::string>& programs)
{
    for (const std::string& program : programs) {
        if (!installed(program))
            return program + " is not installed";
    }
    return "";
}

// The end-to-end suites' rule: a case that cannot run for want of a program
// shows as skipped, and fails where every program is required (CI sets
// DATATOOLS_REQUIRE_PROGRAMS). The caller returns when the case is over.
void skip_or_fail_for_want_of(const std::string& reason)
{
    const char* required = std::getenv("DATATOOLS_REQUIRE_PROGRAMS");
    if (required != nullptr && required[0] != '\0')
        GTEST_FAIL() << reason;
    GTEST_SKIP() << reason;
}

::testing::AssertionResult ran_cleanly(const CommandRun& run, const std::string& what)
{
    if (run.status == 0 && run.err.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " ended with status " << run.status << ":\n" << run.err;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

std::string trimmed(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
}

// The value of "Key: value" in a reader's listing (readelf -h, llvm-readobj), or "(none)".
std::string field(const std::string& listing, const std::string& key)
{
    for (const std::string& line : lines_of(listing)) {
        const std::string text = trimmed(line);
        if (text.rfind(key + ":", 0) == 0)
            return trimmed(text.substr(key.size() + 1));
    }
    return "(none)";
}

// The bytes of a section as "objdump -s" (GNU or LLVM) dumps them: after
// each line's address, four groups of eight hex digits, then the characters.
std::string dumped_bytes(const std::string& dump)
{
    std::string bytes;
    for (const std::string& line : lines_of(dump)) {
        if (line.size() < 2 || line[0] != ' ' || line[1] == ' ')
            continue;
        const std::size_t address_end = line.find(' ', 1);
        const std::string hex = line.substr(address_end + 1, 36);
        std::string digits;
        for (const char c : hex) {
            if (c != ' ')
                digits += c;
        }
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// ---- the definition read back -----------------------------------------------

std::string definition_text(const std::string& data, const std::string& name)
{
    std::string buffer = data;
    MemoryStream memory(OutputMode::text);
    write_c_array(memory.stream, reinterpret_cast<unsigned char*>(buffer.data()),
                  static_cast<std::int32_t>(data.size()), name.c_str());
    return memory.flushed();
}

DefinitionBytes definition_block;  // 64 KiB, as datatools-run holds it: not on a test's stack

struct ReadBack {
    std::string reason;  // "" when the text was taken
    std::string bytes;
};

ReadBack read_back(const std::string& text, const std::string& name, std::size_t piece_size)
{
    DefinitionReader reader{};
    start_definition(reader, name.c_str(), definition_block);
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t size = std::min(piece_size, text.size() - offset);
        read_definition_piece(reader, text.data() + offset, size);
        offset += size;
    }
    const char* reason = finish_definition(reader);
    if (reason != nullptr)
        return ReadBack{reason, ""};
    return ReadBack{"", std::string(reinterpret_cast<const char*>(definition_block.bytes), definition_block.size)};
}

constexpr const char* kNotMkarrayText = "the definition is not mkarray's text";
constexpr const char* kOtherName = "the definition names another array";

class DefinitionRoundTrip : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(DefinitionRoundTrip, gives_back_every_byte_mkarray_wrote)
{
    const auto [size, piece_size] = GetParam();
    const std::string data = counting_bytes(size);
    const ReadBack back = read_back(definition_text(data, "bytes"), "bytes", piece_size);
    EXPECT_EQ(back.reason, "");
    EXPECT_TRUE(same_bytes(data, back.bytes));
}

// Sizes around the sixteen-value lines, every value (256), and mkarray's
// largest input; pieces from single bytes to the whole text at once.
INSTANTIATE_TEST_SUITE_P(Definition, DefinitionRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 15, 16, 17, 256, 4099, 65535),
                                            ::testing::Values(1, 5, 4096, SIZE_MAX)));

TEST(Definition, reads_a_file_for_a_name_of_any_length_or_bytes)
{
    const ScratchFolder folder;
    const std::string data = counting_bytes(300);
    // A line feed in NAME is written as CR LF; a name far longer than the read block still compares.
    for (const std::string& name : {std::string("a"), std::string("two\nlines"), std::string("\x83\x5c\x8c\xb3"),
                                    std::string(), std::string(100000, 'n')}) {
        write_file(folder / "array.c", definition_text(data, name));
        const char* reason = read_definition((folder / "array.c").c_str(), name.c_str(), definition_block);
        EXPECT_EQ(reason, nullptr) << reason << " for a name of " << name.size() << " bytes";
        EXPECT_TRUE(same_bytes(
            data, std::string(reinterpret_cast<const char*>(definition_block.bytes), definition_block.size)));
    }
}

TEST(Definition, cannot_read_a_missing_file_or_a_folder)
{
    const ScratchFolder folder;
    for (const std::filesystem::path& path : {folder / "missing.c", folder.path()}) {
        const char* reason = read_definition(path.c_str(), "a", definition_block);
        EXPECT_STREQ(reason, "cannot read the definition") << path;
    }
}

// Every text one byte away from mkarray's (each byte changed to each other
// value, each byte left out, each value put in before each byte) is taken
// exactly when mkarray writes that text for some bytes: these are listed by
// the real writer, never by the reader under test.
TEST(Definition, takes_a_text_one_byte_away_only_when_mkarray_writes_it)
{
    const std::string name = "ab";
    // Values of one, two and three digits over two lines.
    const unsigned char values[] = {0, 9, 10, 99, 100, 199, 255, 1, 20, 30, 40, 50, 60, 70, 80, 90, 250, 7};
    const std::string data(std::begin(values), std::end(values));
    const std::string text = definition_text(data, name);
    std::set<std::string> written;
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (int value = 0; value < 256; ++value) {
            std::string changed = data;
            changed[i] = static_cast<char>(value);
            written.insert(definition_text(changed, name));
        }
    }

    std::vector<std::string> nearby;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        for (int value = 0; value < 256; ++value) {
            std::string inserted = text;
            inserted.insert(at, 1, static_cast<char>(value));
            nearby.push_back(inserted);
            if (at < text.size() && static_cast<char>(value) != text[at]) {
                std::string changed = text;
                changed[at] = static_cast<char>(value);
                nearby.push_back(changed);
            }
        }
        if (at < text.size())
            nearby.push_back(text.substr(0, at) + text.substr(at + 1));
    }
    std::size_t taken = 0;
    for (const std::string& candidate : nearby) {
        const ReadBack back = read_back(candidate, name, SIZE_MAX);
        const bool mkarray_writes_it = written.contains(candidate);
        ASSERT_EQ(back.reason.empty(), mkarray_writes_it) << "text: " << candidate;
        if (mkarray_writes_it) {
            EXPECT_EQ(definition_text(back.bytes, name), candidate);
            ++taken;
        } else {
            EXPECT_TRUE(back.reason == kNotMkarrayText || back.reason == kOtherName) << back.reason;
        }
    }
    EXPECT_GT(taken, 0U);  // the digit changes that still give a value up to 255
}

struct RefusalCase {
    const char* label;
    std::function<std::string(const std::string&)> edit;  // of the text for NAME "ab"
    std::string name;                                     // read as
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.label;
}

class DefinitionRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DefinitionRefusal, is_refused_with_its_reason)
{
    const RefusalCase& c = GetParam();
    const std::string text = c.edit(definition_text(counting_bytes(18), "ab"));
    EXPECT_EQ(read_back(text, c.name, SIZE_MAX).reason, c.reason);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Definition, DefinitionRefusal,
    ::testing::Values(
        RefusalCase{"wrong count", [](const std::string& t) { return replaced(t, "[18]", "[19]"); }, "ab",
                    kNotMkarrayText},
        RefusalCase{"count with a leading zero", [](const std::string& t) { return replaced(t, "[18]", "[018]"); },
                    "ab", kNotMkarrayText},
        RefusalCase{"value above 255", [](const std::string& t) { return replaced(t, " 17", "256"); }, "ab",
                    kNotMkarrayText},
        RefusalCase{"value with a leading zero", [](const std::string& t) { return replaced(t, "  9", " 09"); }, "ab",
                    kNotMkarrayText},
        RefusalCase{"missing comma", [](const std::string& t) { return replaced(t, ",  5", "   5"); }, "ab",
                    kNotMkarrayText},
        RefusalCase{"LF without CR", [](const std::string& t) { return replaced(t, ",\r\n", ",\n"); }, "ab",
                    kNotMkarrayText},
        RefusalCase{"trailing byte", [](const std::string& t) { return t + "\n"; }, "ab", kNotMkarrayText},
        RefusalCase{"last byte missing", [](const std::string& t) { return t.substr(0, t.size() - 1); }, "ab",
                    kNotMkarrayText},
        RefusalCase{"empty file", [](const std::string&) { return std::string(); }, "ab", kNotMkarrayText},
        RefusalCase{"65536 values", [](const std::string&) { return definition_text(counting_bytes(65536), "ab"); },
                    "ab", kNotMkarrayText},
        RefusalCase{"another name", [](const std::string& t) { return t; }, "ac", kOtherName},
        RefusalCase{"a longer name in the text", [](const std::string& t) { return t; }, "a", kOtherName},
        RefusalCase{"a shorter name in the text", [](const std::string& t) { return t; }, "abc", kOtherName},
        RefusalCase{"a bare line feed in the name", [](const std::string& t) { return replaced(t, "ab", "a\nb"); },
                    "a\nb", kOtherName}));

// ---- objects for a target ---------------------------------------------------

// The template the helpers and recipes compile: an array like mkarray's of
// every size class, writable and read-only.
const std::string kTemplateSource = read_file(DATATOOLS_TEMPLATE_SOURCE);

// Compiles the template C file in folder with compiler (a command and its
// options), as the build's own compiler makes it. Under ctest the cases, each
// a process of its own, share one compile of each command: a compiler makes
// the same object from the same source each time, and ctest empties the
// folder it names in DATATOOLS_TEMPLATE_CACHE before every run.
CommandRun compile_template(const std::vector<std::string>& compiler, const std::filesystem::path& folder)
{
    write_file(folder / "template.c", kTemplateSource);
    std::vector<std::string> words = compiler;
    words.insert(words.end(),
                 {"-w", "-c", "-x", "c", (folder / "template.c").string(), "-o", (folder / "template.o").string()});
    const char* cache = std::getenv("DATATOOLS_TEMPLATE_CACHE");
    if (cache == nullptr || cache[0] == '\0')
        return run_command(words);
    std::string key;
    for (const std::string& word : compiler)
        key += word + '\n';
    const std::filesystem::path cached =
        std::filesystem::path(cache) / ("template-" + std::to_string(std::hash<std::string>{}(key)) + ".o");
    std::error_code error;
    if (std::filesystem::copy_file(cached, folder / "template.o", std::filesystem::copy_options::overwrite_existing,
                                   error))
        return CommandRun{0, "", ""};
    CommandRun run = run_command(words);
    if (run.status != 0 || !run.err.empty())
        return run;
    // A case running at the same time sees the whole object or none.
    const std::filesystem::path partial = cached.string() + "." + std::to_string(getpid());
    std::filesystem::create_directories(cache, error);
    if (std::filesystem::copy_file(folder / "template.o", partial, error))
        std::filesystem::rename(partial, cached, error);
    return run;
}

ArrayObject array_of(const std::string& data, const std::string& name, DataAccess access, std::uint32_t alignment)
{
    return ArrayObject{name.c_str(), reinterpret_cast<const unsigned char*>(data.data()), data.size(), access,
                       alignment};
}

// Writes the object for array at object_path in the target of the template; "" or the reason.
std::string make_object(const std::filesystem::path& template_path, const std::filesystem::path& object_path,
                        const ArrayObject& array)
{
    ObjectTarget target{};
    if (const char* reason = read_object_target(template_path.c_str(), target))
        return reason;
    const char* reason = write_object_file(object_path.c_str(), target, array);
    return reason != nullptr ? reason : "";
}

// A row of "readelf -S -W": Name Type Address Off Size ES [Flg] Lk Inf Al.
struct ElfSectionRow {
    std::string name;
    std::string type;
    std::string flags;
    std::uint64_t size;
    std::uint64_t alignment;
};

std::vector<ElfSectionRow> elf_sections(const std::string& listing)
{
    std::vector<ElfSectionRow> rows;
    for (const std::string& line : lines_of(listing)) {
        const std::size_t close = line.find("] ");
        if (line.rfind("  [", 0) != 0 || close == std::string::npos || line.find("[Nr]") != std::string::npos)
            continue;
        std::vector<std::string> words = words_of(line.substr(close + 2));
        if (words.size() == 8 && words[0] == "NULL")
            words.insert(words.begin(), "");  // the null section has no name
        const bool flagged = words.size() == 10;
        rows.push_back(ElfSectionRow{words[0], words[1], flagged ? words[6] : "", std::stoull(words[4], nullptr, 16),
                                     std::stoull(words.back())});
    }
    return rows;
}

// The words of the row of "readelf -s -W" that names symbol, or none.
std::vector<std::string> elf_symbol_row(const std::string& listing, const std::string& symbol)
{
    for (const std::string& line : lines_of(listing)) {
        std::vector<std::string> words = words_of(line);
        if (words.size() == 8 && words.back() == symbol)
            return words;
    }
    return {};
}

struct ElfCase {
    const char* label;
    std::size_t size;
    std::string name;
    DataAccess access;
    std::uint32_t alignment;
    const char* section;  // as readelf names it
    const char* flags;
};

void PrintTo(const ElfCase& c, std::ostream* out)
{
    *out << c.label;
}

class ElfObject : public ::testing::TestWithParam<ElfCase> {};

TEST_P(ElfObject, reads_back_in_readelf_and_objdump_as_the_compiled_definition)
{
    const ElfCase& c = GetParam();
    if (const std::string want = missing({"gcc", "readelf", "objdump"}); !want.empty())
        return skip_or_fail_for_want_of(want);
    const ScratchFolder folder;
    ASSERT_TRUE(ran_cleanly(compile_template({"gcc"}, folder.path()), "gcc"));
    const std::string data = counting_bytes(c.size);
    const std::string object = (folder / "array.o").string();
    ASSERT_EQ(make_object(folder / "template.o", object, array_of(data, c.name, c.access, c.alignment)), "");

    const CommandRun readelf = run_command({"readelf", "-a", "-W", object});
    ASSERT_TRUE(ran_cleanly(readelf, "readelf -a"));  // not even a warning
    EXPECT_EQ(field(readelf.out, "Type"), "REL (Relocatable file)");
    EXPECT_EQ(field(readelf.out, "Machine"), "Advanced Micro Devices X86-64");
    const std::vector<ElfSectionRow> sections = elf_sections(readelf.out);
    ASSERT_EQ(sections.size(), 6U) << readelf.out;
    const std::vector<std::string> names = {"", c.section, ".note.GNU-stack", ".symtab", ".strtab", ".shstrtab"};
    const std::vector<std::string> types = {"NULL", "PROGBITS", "PROGBITS", "SYMTAB", "STRTAB", "STRTAB"};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].name, names[i]);
        EXPECT_EQ(sections[i].type, types[i]) << names[i];
    }
    EXPECT_EQ(sections[1].flags, c.flags);
    EXPECT_EQ(sections[1].size, c.size);
    EXPECT_EQ(sections[1].alignment, c.alignment);
    EXPECT_EQ(sections[2].flags, "");  // the stack need not be executable
    EXPECT_EQ(sections[2].size, 0U);
    const std::vector<std::string> symbol = elf_symbol_row(readelf.out, c.name);
    EXPECT_EQ(symbol, (std::vector<std::string>{"1:", "0000000000000000", std::to_string(c.size), "OBJECT", "GLOBAL",
                                                "DEFAULT", "1", c.name}));

    ASSERT_TRUE(ran_cleanly(run_command({"objdump", "-x", object}), "objdump -x"));
    const CommandRun contents = run_command({"objdump", "-s", "-j", c.section, object});
    ASSERT_TRUE(ran_cleanly(contents, "objdump -s"));
    EXPECT_TRUE(same_bytes(data, dumped_bytes(contents.out)));
    // The bytes the compiler gives the definition mkarray writes.
    write_file(folder / "definition.c", definition_text(data, c.name));
    ASSERT_TRUE(ran_cleanly(
        run_command({"gcc", "-c", (folder / "definition.c").string(), "-o", (folder / "definition.o").string()}),
        "gcc"));
    const CommandRun compiled = run_command({"objdump", "-s", "-j", ".data", (folder / "definition.o").string()});
    EXPECT_TRUE(same_bytes(dumped_bytes(compiled.out).substr(0, c.size), dumped_bytes(contents.out)));
}

INSTANTIATE_TEST_SUITE_P(
    ObjectRoute, ElfObject,
    ::testing::Values(ElfCase{"writable, aligned as gcc aligns 1000 bytes", 1000, "datatools_bytes",
                              DataAccess::writable, 32, ".data", "WA"},
                      ElfCase{"read-only, 64", 17, "logo", DataAccess::read_only, 64, ".rodata", "A"},
                      ElfCase{"empty, page-aligned", 0, "empty", DataAccess::writable, 4096, ".data", "WA"},
                      ElfCase{"largest, long name", 65535, std::string(300, 'n'), DataAccess::read_only, 8192,
                              ".rodata", "A"}));

struct CoffCase {
    const char* label;
    std::vector<std::string> template_compiler;
    const char* machine;       // as llvm-readobj shows it
    bool mingw_objdump_reads;  // its machine is one x86_64-w64-mingw32-objdump knows
    std::size_t size;
    std::string name;
    DataAccess access;
    std::uint32_t alignment;
    const char* section;  // as llvm-readobj shows its name field
    std::set<std::string> characteristics;
    std::string symbol;  // as the object names it
};

void PrintTo(const CoffCase& c, std::ostream* out)
{
    *out << c.label;
}

// The symbol table as llvm-readobj lists it, one trimmed line each.
std::string readobj_symbols(const std::string& listing)
{
    std::string symbols;
    bool inside = false;
    for (const std::string& line : lines_of(listing)) {
        if (line == "Symbols [") {
            inside = true;
            continue;
        }
        if (inside && line == "]")
            break;
        if (inside)
            symbols += trimmed(line) + "\n";
    }
    return symbols;
}

std::string readobj_symbol(const std::string& name, const std::string& value, const std::string& section,
                           const std::string& storage_class)
{
    return "Symbol {\nName: " + name + "\nValue: " + value + "\nSection: " + section +
           "\nBaseType: Null (0x0)\nComplexType: Null (0x0)\nStorageClass: " + storage_class +
           "\nAuxSymbolCount: 0\n}\n";
}

class CoffObject : public ::testing::TestWithParam<CoffCase> {};

TEST_P(CoffObject, reads_back_in_llvm_readobj_and_objdump)
{
    const CoffCase& c = GetParam();
    const std::string readobj = llvm_tool("llvm-readobj");
    const std::string llvm_objdump = llvm_tool("llvm-objdump");
    if (const std::string want = missing({c.template_compiler[0], readobj, llvm_objdump, "x86_64-w64-mingw32-objdump"});
        !want.empty())
        return skip_or_fail_for_want_of(want);
    const ScratchFolder folder;
    ASSERT_TRUE(ran_cleanly(compile_template(c.template_compiler, folder.path()), c.template_compiler[0]));
    const std::string data = counting_bytes(c.size);
    const std::string object = (folder / "array.obj").string();
    ASSERT_EQ(make_object(folder / "template.o", object, array_of(data, c.name, c.access, c.alignment)), "");

    const CommandRun listing = run_command({readobj, "--file-headers", "--sections", "--symbols", object});
    ASSERT_TRUE(ran_cleanly(listing, "llvm-readobj"));
    EXPECT_EQ(field(listing.out, "Machine"), c.machine);
    EXPECT_EQ(field(listing.out, "TimeDateStamp"), "1970-01-01 00:00:00 (0x0)");
    EXPECT_EQ(field(listing.out, "SectionCount"), "1");
    EXPECT_EQ(field(listing.out, "OptionalHeaderSize"), "0");
    // A name longer than eight bytes lies in the string table, after its size field.
    const std::size_t strings = c.symbol.size() > 8 ? 4 + c.symbol.size() + 1 : 4;
    EXPECT_EQ(field(listing.out, "StringTableSize"), std::to_string(strings));
    EXPECT_EQ(field(listing.out, "Name"), c.section);
    EXPECT_EQ(field(listing.out, "RawDataSize"), std::to_string(c.size));
    EXPECT_EQ(field(listing.out, "RelocationCount"), "0");
    std::set<std::string> characteristics;
    for (const std::string& line : lines_of(listing.out)) {
        const std::string text = trimmed(line);
        if (text.rfind("IMAGE_SCN_", 0) == 0)
            characteristics.insert(text.substr(0, text.find(' ')));
    }
    EXPECT_EQ(characteristics, c.characteristics);
    const std::string section_name = c.access == DataAccess::read_only ? ".rdata" : ".data";
    // The template's @feat.00, where it has one, as it stands (on i386, safe
    // for registered exception handlers).
    const CommandRun template_listing = run_command({readobj, "--symbols", (folder / "template.o").string()});
    const std::string template_symbols = readobj_symbols(template_listing.out);
    std::string symbols;
    if (const std::size_t at = template_symbols.find("Symbol {\nName: @feat.00\n"); at != std::string::npos)
        symbols = template_symbols.substr(at, template_symbols.find("}\n", at) + 2 - at);
    symbols += readobj_symbol(c.symbol, "0", section_name + " (1)", "External (0x2)");
    EXPECT_EQ(readobj_symbols(listing.out), symbols);

    const CommandRun contents = run_command({llvm_objdump, "-s", "-j", section_name, object});
    ASSERT_TRUE(ran_cleanly(contents, "llvm-objdump"));
    EXPECT_TRUE(same_bytes(data, dumped_bytes(contents.out)));

    if (!c.mingw_objdump_reads)
        return;
    const CommandRun objdump = run_command({"x86_64-w64-mingw32-objdump", "-x", object});
    ASSERT_TRUE(ran_cleanly(objdump, "x86_64-w64-mingw32-objdump"));
    const std::vector<std::string> lines = lines_of(objdump.out);
    const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        const std::vector<std::string> words = words_of(line);
        return words.size() == 7 && words[1] == section_name;
    });
    ASSERT_NE(row, lines.end()) << objdump.out;
    const std::vector<std::string> words = words_of(*row);
    EXPECT_EQ(std::stoull(words[2], nullptr, 16), c.size);
    EXPECT_EQ(words[6], "2**" + std::to_string(__builtin_ctz(c.alignment)));
    EXPECT_EQ(row[1].find("READONLY") != std::string::npos, c.access == DataAccess::read_only) << row[1];
    const auto symbol = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() > c.symbol.size() &&
               line.compare(line.size() - c.symbol.size(), std::string::npos, c.symbol) == 0 &&
               line.find("(sec  1)") != std::string::npos;
    });
    ASSERT_NE(symbol, lines.end()) << objdump.out;
    EXPECT_NE(symbol->find("(fl 0x00)(ty    0)(scl   2) (nx 0) 0x00000000"), std::string::npos) << *symbol;
}

const std::set<std::string> kWritable = {"IMAGE_SCN_CNT_INITIALIZED_DATA", "IMAGE_SCN_MEM_READ", "IMAGE_SCN_MEM_WRITE"};
const std::set<std::string> kReadOnly = {"IMAGE_SCN_CNT_INITIALIZED_DATA", "IMAGE_SCN_MEM_READ"};

std::set<std::string> with(std::set<std::string> characteristics, const std::string& alignment)
{
    characteristics.insert(alignment);
    return characteristics;
}

const std::vector<std::string> kMingw = {"x86_64-w64-mingw32-gcc"};

INSTANTIATE_TEST_SUITE_P(ObjectRoute, CoffObject,
                         ::testing::Values(CoffCase{.label = "MinGW x86-64, writable, short name",
                                                    .template_compiler = kMingw,
                                                    .machine = "IMAGE_FILE_MACHINE_AMD64 (0x8664)",
                                                    .mingw_objdump_reads = true,
                                                    .size = 1000,
                                                    .name = "logo",
                                                    .access = DataAccess::writable,
                                                    .alignment = 32,
                                                    .section = ".data (2E 64 61 74 61 00 00 00)",
                                                    .characteristics = with(kWritable, "IMAGE_SCN_ALIGN_32BYTES"),
                                                    .symbol = "logo"},
                                           CoffCase{.label = "MinGW x86-64, read-only, eight-byte name",
                                                    .template_compiler = kMingw,
                                                    .machine = "IMAGE_FILE_MACHINE_AMD64 (0x8664)",
                                                    .mingw_objdump_reads = true,
                                                    .size = 17,
                                                    .name = "eightchr",
                                                    .access = DataAccess::read_only,
                                                    .alignment = 64,
                                                    .section = ".rdata (2E 72 64 61 74 61 00 00)",
                                                    .characteristics = with(kReadOnly, "IMAGE_SCN_ALIGN_64BYTES"),
                                                    .symbol = "eightchr"},
                                           CoffCase{.label = "MinGW x86-64, empty, nine-byte name",
                                                    .template_compiler = kMingw,
                                                    .machine = "IMAGE_FILE_MACHINE_AMD64 (0x8664)",
                                                    .mingw_objdump_reads = true,
                                                    .size = 0,
                                                    .name = "ninechars",
                                                    .access = DataAccess::writable,
                                                    .alignment = 8192,
                                                    .section = ".data (2E 64 61 74 61 00 00 00)",
                                                    .characteristics = with(kWritable, "IMAGE_SCN_ALIGN_8192BYTES"),
                                                    .symbol = "ninechars"},
                                           CoffCase{.label = "i386, read-only, seven bytes and the underscore",
                                                    .template_compiler = {"clang", "--target=i686-w64-windows-gnu"},
                                                    .machine = "IMAGE_FILE_MACHINE_I386 (0x14C)",
                                                    .mingw_objdump_reads = true,
                                                    .size = 65535,
                                                    .name = "sevench",
                                                    .access = DataAccess::read_only,
                                                    .alignment = 16,
                                                    .section = ".rdata (2E 72 64 61 74 61 00 00)",
                                                    .characteristics = with(kReadOnly, "IMAGE_SCN_ALIGN_16BYTES"),
                                                    .symbol = "_sevench"},
                                           CoffCase{
                                               .label = "i386, writable, eight bytes and the underscore, aligned 4",
                                               .template_compiler = {"clang", "--target=i686-pc-windows-msvc"},
                                               .machine = "IMAGE_FILE_MACHINE_I386 (0x14C)",
                                               .mingw_objdump_reads = true,
                                               .size = 3,
                                               .name = "eightchr",
                                               .access = DataAccess::writable,
                                               .alignment = 4,
                                               .section = ".data (2E 64 61 74 61 00 00 00)",
                                               .characteristics = with(kWritable, "IMAGE_SCN_ALIGN_4BYTES"),
                                               .symbol = "_eightchr"},
                                           CoffCase{.label = "ARM64, read-only, long name",
                                                    .template_compiler = {"clang", "--target=aarch64-pc-windows-msvc"},
                                                    .machine = "IMAGE_FILE_MACHINE_ARM64 (0xAA64)",
                                                    .mingw_objdump_reads = false,
                                                    .size = 4099,
                                                    .name = std::string(300, 'n'),
                                                    .access = DataAccess::read_only,
                                                    .alignment = 4096,
                                                    .section = ".rdata (2E 72 64 61 74 61 00 00)",
                                                    .characteristics = with(kReadOnly, "IMAGE_SCN_ALIGN_4096BYTES"),
                                                    .symbol = std::string(300, 'n')},
                                           CoffCase{.label = "ARMNT, writable",
                                                    .template_compiler = {"clang", "--target=thumbv7-pc-windows-msvc"},
                                                    .machine = "IMAGE_FILE_MACHINE_ARMNT (0x1C4)",
                                                    .mingw_objdump_reads = false,
                                                    .size = 256,
                                                    .name = "logo",
                                                    .access = DataAccess::writable,
                                                    .alignment = 4,
                                                    .section = ".data (2E 64 61 74 61 00 00 00)",
                                                    .characteristics = with(kWritable, "IMAGE_SCN_ALIGN_4BYTES"),
                                                    .symbol = "logo"}));

// ---- sections chosen by size ---------------------------------------------------

// Each data symbol's section as readelf reads objects, "name flags" by the
// symbol's name (unique across the objects read).
std::map<std::string, std::string> symbol_sections(const std::vector<std::string>& objects)
{
    std::vector<std::string> words = {"readelf", "-W", "-S", "-s"};
    words.insert(words.end(), objects.begin(), objects.end());
    const CommandRun readelf = run_command(words);
    std::map<std::string, std::string> sections;  // of the object being read, by index
    std::map<std::string, std::string> by_symbol;
    std::istringstream lines(readelf.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("File: ", 0) == 0)
            sections.clear();
        // "  [ 4] .ldata PROGBITS address offset size entsize flags link info align"
        const std::size_t close = line.find(']');
        if (line.rfind("  [", 0) == 0 && close != std::string::npos) {
            std::istringstream index_text(line.substr(3, close - 3));
            std::string index;
            index_text >> index;
            std::istringstream rest(line.substr(close + 1));
            std::vector<std::string> columns;
            for (std::string word; rest >> word;)
                columns.push_back(word);
            if (!columns.empty())
                sections[index] = columns[0];
            if (columns.size() == 10)
                sections[index].append(" ").append(columns[6]);
            continue;
        }
        // "N: value size type bind visibility section-index name"
        std::istringstream symbol_line(line);
        std::vector<std::string> word;
        for (std::string w; symbol_line >> w;)
            word.push_back(w);
        if (word.size() == 8 && word[0].back() == ':' && word[3] == "OBJECT")
            by_symbol[word[7]] = sections[word[6]];
    }
    return by_symbol;
}

struct ThresholdCase {
    const char* label;
    std::vector<std::string> compiler;  // with the flags that set the threshold
};

void PrintTo(const ThresholdCase& c, std::ostream* out)
{
    *out << c.label;
}

class SectionThreshold : public ::testing::TestWithParam<ThresholdCase> {};

// Each size on either side of the threshold and one past each power of two
// around it: the object's section is the one the compiler gives the same
// definition, name and flags.
TEST_P(SectionThreshold, places_every_size_where_the_compiler_does)
{
    const ThresholdCase& c = GetParam();
    if (const std::string want = missing({c.compiler[0], "readelf"}); !want.empty())
        return skip_or_fail_for_want_of(want);
    const ScratchFolder folder;
    ASSERT_TRUE(ran_cleanly(compile_template(c.compiler, folder.path()), c.compiler[0]));
    const std::size_t sizes[] = {1,   2,   8,   9,   16,  17,  32,   33,    64,    65,    99,    100,
                                 101, 128, 129, 255, 256, 257, 4097, 65535, 65536, 65537, 100000};
    std::string definitions;
    std::vector<std::string> ours;
    for (const std::size_t size : sizes) {
        const std::string n = std::to_string(size);
        definitions.append("char data_").append(n).append("[").append(n).append("] = {1};\n");
        definitions.append("const char rodata_").append(n).append("[").append(n).append("] = {1};\n");
        for (const DataAccess access : {DataAccess::writable, DataAccess::read_only}) {
            const std::string name = (access == DataAccess::writable ? "data_" : "rodata_") + n;
            const std::string data(size, '\1');
            ours.push_back((folder / (name + ".o")).string());
            ASSERT_EQ(make_object(folder / "template.o", ours.back(), array_of(data, name, access, 1)), "") << name;
        }
    }
    write_file(folder / "compiled.c", definitions);
    std::vector<std::string> words = c.compiler;
    words.insert(words.end(), {"-w", "-c", (folder / "compiled.c").string(), "-o", (folder / "compiled.o").string()});
    ASSERT_TRUE(ran_cleanly(run_command(words), c.compiler[0]));

    const std::map<std::string, std::string> theirs = symbol_sections({(folder / "compiled.o").string()});
    const std::map<std::string, std::string> mine = symbol_sections(ours);
    ASSERT_EQ(theirs.size(), ours.size());
    for (const auto& [name, section] : theirs) {
        const auto our = mine.find(name);
        ASSERT_NE(our, mine.end()) << name;
        EXPECT_EQ(our->second, section) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ObjectRoute, SectionThreshold,
    ::testing::Values(
        ThresholdCase{"gcc_medium_model", {"gcc", "-mcmodel=medium"}},
        ThresholdCase{"gcc_large_data_over_100", {"gcc", "-mcmodel=medium", "-mlarge-data-threshold=100"}},
        ThresholdCase{"gcc_large_data_over_16", {"gcc", "-mcmodel=medium", "-mlarge-data-threshold=16"}},
        ThresholdCase{"clang19_medium_model", {"clang-19", "-mcmodel=medium"}},
        ThresholdCase{"clang19_large_data_over_100", {"clang-19", "-mcmodel=medium", "-mlarge-data-threshold=100"}},
        ThresholdCase{"clang19_large_model_over_64", {"clang-19", "-mcmodel=large", "-mlarge-data-threshold=64"}},
        ThresholdCase{"riscv64_small_data_to_16", {"clang", "--target=riscv64-linux-gnu", "-msmall-data-limit=16"}},
        ThresholdCase{"riscv32_small_data_to_100", {"clang", "--target=riscv32-unknown-elf", "-msmall-data-limit=100"}},
        ThresholdCase{"mips_small_data_to_8", {"clang", "--target=mips-linux-gnu", "-mno-abicalls"}},
        ThresholdCase{"mips_small_data_to_16", {"clang", "--target=mips-linux-gnu", "-mno-abicalls", "-G", "16"}},
        ThresholdCase{"mipsel_small_data_to_255",
                      {"clang", "--target=mipsel-linux-gnu", "-mno-abicalls", "-G", "255"}}));

// ---- targets of other machines, linked by LLVM's linkers --------------------

enum class Linking { by_llvm, none };  // none: LLVM's linker here does not know the machine

struct TargetCase {
    const char* triple;  // clang's --target, which makes both the template and the user
    ObjectFormat format;
    Linking linking;
};

void PrintTo(const TargetCase& c, std::ostream* out)
{
    *out << c.triple;
}

class OtherTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OtherTarget, takes_the_templates_target_and_links_with_its_code)
{
    const TargetCase& c = GetParam();
    const bool elf = c.format == ObjectFormat::elf;
    const std::string reader = elf ? "readelf" : llvm_tool("llvm-readobj");
    const std::string linker = elf ? llvm_tool("ld.lld") : llvm_tool("lld-link");
    if (const std::string want = missing({"clang", reader, linker}); !want.empty())
        return skip_or_fail_for_want_of(want);
    const ScratchFolder folder;
    const std::string target = std::string("--target=") + c.triple;
    ASSERT_TRUE(ran_cleanly(compile_template({"clang", target}, folder.path()), "clang"));
    const std::string data = counting_bytes(1000);
    const std::string object = (folder / "array.o").string();
    ASSERT_EQ(make_object(folder / "template.o", object, array_of(data, "logo", DataAccess::read_only, 16)), "");

    // Every field of the target reads the same in the template and in the object.
    const std::vector<std::string> header_words =
        elf ? std::vector<std::string>{reader, "-h"} : std::vector<std::string>{reader, "--file-headers"};
    std::vector<std::string> words = header_words;
    words.push_back((folder / "template.o").string());
    const CommandRun template_header = run_command(words);
    words.back() = object;
    const CommandRun object_header = run_command(words);
    ASSERT_TRUE(ran_cleanly(object_header, reader));
    const std::vector<std::string> keys =
        elf ? std::vector<std::string>{"Class", "Data", "OS/ABI", "ABI Version", "Machine", "Flags", "Type"}
            : std::vector<std::string>{"Machine", "Arch", "AddressSize"};
    for (const std::string& key : keys)
        EXPECT_EQ(field(object_header.out, key), field(template_header.out, key)) << key;
    if (elf) {
        EXPECT_TRUE(ran_cleanly(run_command({"readelf", "-a", "-W", object}), "readelf -a"));
    }

    if (c.linking == Linking::none)
        return;
    write_file(folder / "use.c", "extern const char logo[1000];\nconst char* last(void) { return logo + 999; }\n");
    ASSERT_TRUE(ran_cleanly(
        run_command({"clang", target, "-c", (folder / "use.c").string(), "-o", (folder / "use.o").string()}), "clang"));
    const std::vector<std::string> link =
        elf ? std::vector<std::string>{linker, "-e", "last", "use.o", "array.o", "-o", "linked"}
            : std::vector<std::string>{linker,  "/dll",    "/noentry",       "/nodefaultlib",
                                       "use.o", "array.o", "/out:linked.dll"};
    EXPECT_TRUE(ran_cleanly(run_command(link, folder.path()), linker));
}

INSTANTIATE_TEST_SUITE_P(ObjectRoute, OtherTarget,
                         ::testing::Values(TargetCase{"x86_64-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"i386-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"x86_64-linux-gnux32", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"aarch64-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"aarch64_be-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"armv7a-linux-gnueabihf", ObjectFormat::elf, Linking::by_llvm},
                                           // The linker refuses a float ABI or a MIPS ABI other than the code's.
                                           TargetCase{"riscv64-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"mips-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"mips64el-linux-gnuabi64", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"powerpc64-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"powerpc64le-linux-gnu", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"x86_64-unknown-freebsd", ObjectFormat::elf, Linking::by_llvm},
                                           TargetCase{"s390x-linux-gnu", ObjectFormat::elf, Linking::none},
                                           TargetCase{"x86_64-pc-windows-msvc", ObjectFormat::coff, Linking::by_llvm},
                                           TargetCase{"i686-pc-windows-msvc", ObjectFormat::coff, Linking::by_llvm},
                                           TargetCase{"aarch64-pc-windows-msvc", ObjectFormat::coff, Linking::by_llvm},
                                           TargetCase{"thumbv7-pc-windows-msvc", ObjectFormat::coff,
                                                      Linking::by_llvm}));

struct TemplateRefusal {
    const char* label;
    std::function<bool(const std::filesystem::path& folder)> make;  // template.o in folder; false on failure
    std::vector<std::string> needs;                                 // programs
    const char* reason;
};

void PrintTo(const TemplateRefusal& c, std::ostream* out)
{
    *out << c.label;
}

class RefusedTemplate : public ::testing::TestWithParam<TemplateRefusal> {};

TEST_P(RefusedTemplate, is_refused_with_its_reason)
{
    const TemplateRefusal& c = GetParam();
    if (const std::string want = missing(c.needs); !want.empty())
        return skip_or_fail_for_want_of(want);
    const ScratchFolder folder;
    ASSERT_TRUE(c.make(folder.path()));
    ObjectTarget target{};
    const char* reason = read_object_target((folder / "template.o").c_str(), target);
    EXPECT_STREQ(reason, c.reason);
}

bool clang_template(const std::filesystem::path& folder, const std::vector<std::string>& options)
{
    std::vector<std::string> compiler = {"clang"};
    compiler.insert(compiler.end(), options.begin(), options.end());
    return ran_cleanly(compile_template(compiler, folder), "clang");
}

// A template of the compiler's with the bytes after the first match of found
// (and offset) replaced: one field of one copied part made wrong.
bool broken_template(const std::filesystem::path& folder, const std::vector<std::string>& compiler,
                     const std::string& found, std::ptrdiff_t offset, const std::string& replacement)
{
    if (!ran_cleanly(compile_template(compiler, folder), compiler[0]))
        return false;
    std::string bytes = read_file(folder / "template.o");
    const std::size_t at = bytes.find(found);
    if (at == std::string::npos)
        return false;
    bytes.replace(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + offset), replacement.size(), replacement);
    write_file(folder / "template.o", bytes);
    return true;
}

// The template source with its arrays made static (and kept though unused).
const char* const kStaticArrays = "-Dchar=static __attribute__((used)) char";
const char* const kNotGlobal =
    "the template's arrays are not global symbols (static or weak), which no other "
    "object can take for its own: compile the template source as it is";
// GCC's x86 property note, from its type: 5, NT_GNU_PROPERTY_TYPE_0, and the name GNU.
const std::string kPropertyNote("\x05\0\0\0GNU\0", 8);
const std::vector<std::string> kGccCet = {"gcc", "-fcf-protection=full"};

INSTANTIATE_TEST_SUITE_P(
    ObjectRoute, RefusedTemplate,
    ::testing::Values(
        TemplateRefusal{"static arrays in ELF",
                        [](const std::filesystem::path& f) { return clang_template(f, {kStaticArrays}); },
                        {"clang"},
                        kNotGlobal},
        TemplateRefusal{"static arrays in COFF",
                        [](const std::filesystem::path& f) {
                            return clang_template(f, {"--target=x86_64-pc-windows-msvc", kStaticArrays});
                        },
                        {"clang"},
                        kNotGlobal},
        TemplateRefusal{"static arrays in Mach-O",
                        [](const std::filesystem::path& f) {
                            return clang_template(f, {"--target=arm64-apple-macos11", kStaticArrays});
                        },
                        {"clang"},
                        kNotGlobal},
        TemplateRefusal{"static arrays in WebAssembly",
                        [](const std::filesystem::path& f) {
                            return clang_template(f, {"--target=wasm32-unknown-unknown", kStaticArrays});
                        },
                        {"clang"},
                        kNotGlobal},
        TemplateRefusal{"GCC's slim LTO object",
                        [](const std::filesystem::path& f) {
                            return ran_cleanly(compile_template({"gcc", "-flto"}, f), "gcc");
                        },
                        {"gcc"},
                        "the template is GCC's LTO intermediate code (compiled with -flto), with no arrays: "
                        "compile it with -fno-lto"},
        TemplateRefusal{"a note's name size that leaves its name without NUL",
                        [](const std::filesystem::path& f) {
                            return broken_template(f, kGccCet, kPropertyNote, -8, std::string("\3\0\0\0", 4));
                        },
                        {"gcc"},
                        "the template holds a malformed note section: a note's name does not end with NUL"},
        TemplateRefusal{"a note's name size past its section",
                        [](const std::filesystem::path& f) {
                            return broken_template(f, kGccCet, kPropertyNote, -8, std::string("\x40\0\0\0", 4));
                        },
                        {"gcc"},
                        "the template holds a malformed note section: a note's name or description runs past "
                        "its end"},
        TemplateRefusal{"a note's description size past its section",
                        [](const std::filesystem::path& f) {
                            return broken_template(f, kGccCet, kPropertyNote, -4, std::string("\x11\0\0\0", 4));
                        },
                        {"gcc"},
                        "the template holds a malformed note section: a note's name or description runs past "
                        "its end"},
        TemplateRefusal{"a property's size past its note",
                        [](const std::filesystem::path& f) {
                            return broken_template(f, kGccCet, kPropertyNote, 12, std::string("\x09\0\0\0", 4));
                        },
                        {"gcc"},
                        "the template holds a malformed property note: a property runs past its note"},
        TemplateRefusal{"an attribute subsection's length past its section",
                        [](const std::filesystem::path& f) {
                            return broken_template(f, {"clang", "--target=armv7a-linux-gnueabihf"},
                                                   std::string("aeabi\0", 6), -4, std::string("\xFF\0\0\0", 4));
                        },
                        {"clang"},
                        "the template holds a malformed attribute section"},
        TemplateRefusal{"an attribute's length past its subsection",
                        [](const std::filesystem::path& f) {
                            return broken_template(f, {"clang", "--target=armv7a-linux-gnueabihf"},
                                                   std::string("aeabi\0", 6), 7, std::string("\x7F\0\0\0", 4));
                        },
                        {"clang"},
                        "the template holds a malformed attribute section"},
        TemplateRefusal{"a build version whose tool count does not fit its size",
                        [](const std::filesystem::path& f) {
                            // LC_BUILD_VERSION of 24 bytes, no tools: one tool claimed.
                            return broken_template(f, {"clang", "--target=x86_64-apple-macos11"},
                                                   std::string("\x32\0\0\0\x18\0\0\0", 8), 20,
                                                   std::string("\1\0\0\0", 4));
                        },
                        {"clang"},
                        "the template's platform command is malformed: its size is not what its tools or fields "
                        "take"},
        TemplateRefusal{"Mach-O dylib",
                        [](const std::filesystem::path& f) {
                            return clang_template(f, {"--target=x86_64-apple-macos11"}) &&
                                   ran_cleanly(run_command({llvm_tool("ld64.lld"), "-arch", "x86_64",
                                                            "-platform_version", "macos", "11.0", "11.0", "-dylib",
                                                            "template.o", "-o", "template.o"},
                                                           f),
                                               "ld64.lld");
                        },
                        {"clang", llvm_tool("ld64.lld")},
                        "the template is a Mach-O file but not an object"},
        TemplateRefusal{"universal Mach-O file",
                        [](const std::filesystem::path& f) {
                            write_file(f / "template.o", std::string("\xCA\xFE\xBA\xBE\0\0\0\x02", 8));
                            return true;
                        },
                        {},
                        "the template is a universal Mach-O file of several architectures; compile it for one"},
        TemplateRefusal{"LLVM bitcode",
                        [](const std::filesystem::path& f) { return clang_template(f, {"-flto"}); },
                        {"clang"},
                        "the template is LLVM bitcode (compiled with -flto?), not an object file"},
        TemplateRefusal{"program",
                        [](const std::filesystem::path& f) {
                            return std::filesystem::copy_file("/proc/self/exe", f / "template.o");
                        },
                        {},
                        "the template is an ELF file but not a relocatable object"},
        TemplateRefusal{"cut-off ELF object",
                        [](const std::filesystem::path& f) {
                            write_file(f / "template.o", read_file("/proc/self/exe").substr(0, 40));
                            return true;
                        },
                        {},
                        "the template is a cut-off ELF file"},
        TemplateRefusal{
            "C source",
            [](const std::filesystem::path& f) {
                write_file(f / "template.o", kTemplateSource);
                return true;
            },
            {},
            "the template is no ELF, Mach-O or WebAssembly object, nor a COFF object of x86-64, i386, ARM64 or ARMNT"},
        TemplateRefusal{"empty file",
                        [](const std::filesystem::path& f) {
                            write_file(f / "template.o", "");
                            return true;
                        },
                        {},
                        "the template is no ELF, COFF, Mach-O or WebAssembly object"},
        TemplateRefusal{"an object without the template's arrays",
                        [](const std::filesystem::path& f) {
                            write_file(f / "old.c", "int datatools_template;\n");
                            return ran_cleanly(
                                run_command({"gcc", "-c", (f / "old.c").string(), "-o", (f / "template.o").string()}),
                                "gcc");
                        },
                        {"gcc"},
                        "the template lacks the arrays datatools_template_N and datatools_template_const_N of N = "
                        "1, 2, 4 ... 256 bytes: compile it from the template source in datatools-run(1)"},
        TemplateRefusal{"a named pipe",
                        [](const std::filesystem::path& f) { return mkfifo((f / "template.o").c_str(), 0600) == 0; },
                        {},
                        "the template is not a regular file"},
        TemplateRefusal{
            "a folder",
            [](const std::filesystem::path& f) { return std::filesystem::create_directory(f / "template.o"); },
            {},
            "the template is not a regular file"},
        TemplateRefusal{
            "missing file", [](const std::filesystem::path&) { return true; }, {}, "cannot read the template object"}));

// ---- WebAssembly templates ----------------------------------------------------

// LEB128 as the binary format writes sizes and indices, shortest form.
std::string leb128(std::uint64_t value)
{
    std::string bytes;
    for (; value >= 0x80; value >>= 7)
        bytes += static_cast<char>((value & 0x7F) | 0x80);
    return bytes + static_cast<char>(value);
}

std::string wasm_name(const std::string& name)
{
    return leb128(name.size()) + name;
}

std::string wasm_section(char id, const std::string& contents)
{
    return std::string(1, id) + leb128(contents.size()) + contents;
}

// What a built template holds; each refusal below changes one thing.
struct WasmParts {
    bool memory64 = false;
    bool memory_import = true;
    bool linking = true;
    std::uint32_t linking_version = 2;
    std::uint32_t largest_p2align = 4;  // the 256-byte arrays'
    char first_symbol_kind = '\1';      // data
    std::uint32_t first_symbol_segment = 0;
    char feature_prefix = '+';
};

// A template with the parts the reader takes from clang's: the memory import
// (64-bit limits and "+memory64" for wasm64), then the linking section, last
// so that every shorter prefix is cut off, with a hidden data symbol and a
// segment of each array.
std::string wasm_template(const WasmParts& parts)
{
    std::string file("\0asm\1\0\0\0", 8);
    if (parts.memory_import)
        file += wasm_section('\2', leb128(1) + wasm_name("env") + wasm_name("__linear_memory") + '\2' +
                                       leb128(parts.memory64 ? 4 : 0) + leb128(1));
    if (parts.memory64)
        file +=
            wasm_section('\0', wasm_name("target_features") + leb128(1) + parts.feature_prefix + wasm_name("memory64"));
    constexpr std::size_t kPowersOfTwo = 9;  // the required classes, 1 to 256 bytes
    std::string symbols = leb128(2 * kPowersOfTwo);
    std::string segments = leb128(2 * kPowersOfTwo);
    std::uint32_t index = 0;
    for (std::size_t size_class = 0; size_class < kPowersOfTwo; ++size_class) {
        const std::size_t size = std::size_t{1} << size_class;
        for (const char* access : {"", "const_"}) {
            const std::string name = std::string("datatools_template_") + access + std::to_string(size);
            symbols += (index == 0 ? parts.first_symbol_kind : '\1') + leb128(4) + wasm_name(name) +
                       leb128(index == 0 ? parts.first_symbol_segment : index) + leb128(0) + leb128(size);
            const std::uint32_t p2align = size_class == kPowersOfTwo - 1
                                              ? parts.largest_p2align
                                              : static_cast<std::uint32_t>(std::min<std::size_t>(size_class, 4));
            segments += wasm_name((*access == '\0' ? ".data." : ".rodata.") + name) + leb128(p2align) + leb128(0);
            ++index;
        }
    }
    if (parts.linking)
        file += wasm_section('\0', wasm_name("linking") + leb128(parts.linking_version) + '\x08' +
                                       leb128(symbols.size()) + symbols + '\x05' + leb128(segments.size()) + segments);
    return file;
}

const char* read_wasm_bytes(const std::string& bytes, ObjectTarget& target)
{
    return read_template(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), target);
}

// The size of the import section, one byte after the header.
constexpr std::size_t kFirstSectionSize = 9;

std::string with_first_section_size(const std::string& size)
{
    return wasm_template({}).replace(kFirstSectionSize, 1, size);
}

TEST(WasmTemplate, takes_the_target_and_every_arrays_placement)
{
    ObjectTarget target{};
    ASSERT_EQ(read_wasm_bytes(wasm_template({.memory64 = true}), target), nullptr);
    EXPECT_EQ(target.format, ObjectFormat::wasm);
    EXPECT_EQ(target.address_size, AddressSize::bits64);
    EXPECT_TRUE(target.wasm.memory64);
    ASSERT_TRUE(target.wasm.has_target_features);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.copied_bytes), target.copied_size),
              std::string("\1+\x08memory64"));
    const TemplatePlacement& small = target.placements[0][0];
    EXPECT_STREQ(small.section_name, ".data");
    EXPECT_TRUE(small.named_after_array);
    EXPECT_EQ(small.alignment, 1U);
    EXPECT_EQ(small.symbol_info, 4U);                            // hidden
    const TemplatePlacement& large = target.placements[1][255];  // 256 bytes
    EXPECT_STREQ(large.section_name, ".rodata");
    EXPECT_EQ(large.alignment, 16U);

    // A size padded to five bytes, as clang writes them, is the same size.
    ASSERT_EQ(read_wasm_bytes(with_first_section_size(std::string("\x98\x80\x80\x80\x00", 5)), target), nullptr);
    EXPECT_FALSE(target.wasm.memory64);
    EXPECT_EQ(target.address_size, AddressSize::bits32);
}

TEST(WasmTemplate, refuses_every_cut_off_prefix)
{
    const std::string bytes = wasm_template({});
    ObjectTarget target{};
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const char* reason = read_wasm_bytes(bytes.substr(0, size), target);
        ASSERT_NE(reason, nullptr) << size;
        EXPECT_EQ(std::strchr(reason, '\n'), nullptr) << size;
    }
}

struct WasmRefusal {
    const char* label;
    std::function<std::string()> bytes;
    const char* reason;
};

void PrintTo(const WasmRefusal& c, std::ostream* out)
{
    *out << c.label;
}

class RefusedWasmTemplate : public ::testing::TestWithParam<WasmRefusal> {};

TEST_P(RefusedWasmTemplate, is_refused_with_its_reason)
{
    const WasmRefusal& c = GetParam();
    ObjectTarget target{};
    EXPECT_STREQ(read_wasm_bytes(c.bytes(), target), c.reason);
}

constexpr const char* kMalformedWasm = "the template is a cut-off or malformed WebAssembly file";

INSTANTIATE_TEST_SUITE_P(
    ObjectRoute, RefusedWasmTemplate,
    ::testing::Values(
        WasmRefusal{"cut off in the header", [] { return wasm_template({}).substr(0, 6); },
                    "the template is a cut-off WebAssembly file"},
        WasmRefusal{"another version", [] { return wasm_template({}).replace(4, 1, "\2"); },
                    "the template is a WebAssembly file of an unknown version"},
        WasmRefusal{"a section's size past the end", [] { return with_first_section_size("\x7F"); }, kMalformedWasm},
        WasmRefusal{"a size in six bytes of LEB128",
                    [] { return with_first_section_size(std::string("\x98\x80\x80\x80\x80\x00", 6)); }, kMalformedWasm},
        WasmRefusal{"a size with a bit beyond 32", [] { return with_first_section_size("\x98\x80\x80\x80\x10"); },
                    kMalformedWasm},
        WasmRefusal{"a size whose LEB128 runs off the end", [] { return wasm_template({}) + std::string("\0\x80", 2); },
                    kMalformedWasm},
        WasmRefusal{"no memory import", [] { return wasm_template({.memory_import = false}); },
                    "the template is a WebAssembly module, not an object file (no linking section or memory import)"},
        WasmRefusal{"no linking section", [] { return wasm_template({.linking = false}); },
                    "the template is a WebAssembly module, not an object file (no linking section or memory import)"},
        WasmRefusal{"linking section of version 1", [] { return wasm_template({.linking_version = 1}); },
                    "the template's linking section is not of version 2"},
        WasmRefusal{"a symbol of an unknown kind", [] { return wasm_template({.first_symbol_kind = '\x09'}); },
                    "the template is a WebAssembly object with a malformed symbol table"},
        WasmRefusal{"a feature without its prefix",
                    [] { return wasm_template({.memory64 = true, .feature_prefix = 'm'}); },
                    "the template's target_features section is malformed: each feature is a prefix +, - or = and "
                    "a name, and nothing follows the last"},
        WasmRefusal{"an array aligned to 16 KiB", [] { return wasm_template({.largest_p2align = 14}); },
                    "the template's arrays are aligned beyond 8192 bytes"},
        WasmRefusal{"an array in a segment that is not there",
                    [] { return wasm_template({.first_symbol_segment = 99}); },
                    "the template lacks the arrays datatools_template_N and datatools_template_const_N of N = "
                    "1, 2, 4 ... 256 bytes: compile it from the template source in datatools-run(1)"}));

TEST(WasmTemplate, writes_the_same_bytes_in_any_folder)
{
    for (const bool memory64 : {false, true}) {
        ObjectTarget target{};
        ASSERT_EQ(read_wasm_bytes(wasm_template({.memory64 = memory64}), target), nullptr);
        const std::string data = counting_bytes(999);
        const ScratchFolder first;
        const ScratchFolder second;
        std::string objects[2];
        for (const ScratchFolder* folder : {&first, &second}) {
            ASSERT_EQ(write_object_file((*folder / "array.o").c_str(), target,
                                        array_of(data, "a_name", DataAccess::read_only, 8)),
                      nullptr);
            objects[folder == &first ? 0 : 1] = read_file(*folder / "array.o");
        }
        EXPECT_TRUE(same_bytes(objects[0], objects[1]));
        EXPECT_EQ(objects[0].find(first.path().filename().string()), std::string::npos);
        EXPECT_NE(objects[0].find(data), std::string::npos);
    }
}

// Refused before a byte of the array is read: none is there.
TEST(WasmTemplate, refuses_an_array_larger_than_a_wasm32_memory)
{
    ObjectTarget target{};
    ASSERT_EQ(read_wasm_bytes(wasm_template({}), target), nullptr);
    const ScratchFolder folder;
    const std::filesystem::path path = folder / "huge.o";
    const ArrayObject huge{"huge", nullptr, std::size_t{UINT32_MAX} + 1, DataAccess::writable, 1};
    EXPECT_STREQ(write_object_file(path.c_str(), target, huge), "the array is larger than a wasm32 memory holds");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Clang's own templates: wasm32 or wasm64 from the memory import, and the
// visibility the flags give.
TEST(WasmTemplate, takes_clangs_templates)
{
    if (const std::string want = missing({"clang"}); !want.empty())
        return skip_or_fail_for_want_of(want);
    const struct {
        std::vector<std::string> options;
        bool memory64;
        std::uint8_t symbol_flags;
    } cases[] = {
        {{"--target=wasm32-unknown-unknown"}, false, 4},
        {{"--target=wasm32-wasi", "-fvisibility=default"}, false, 0},
        {{"--target=wasm64-unknown-unknown"}, true, 4},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder;
        ASSERT_TRUE(clang_template(folder.path(), c.options));
        ObjectTarget target{};
        ASSERT_EQ(read_object_target((folder / "template.o").c_str(), target), nullptr) << c.options[0];
        EXPECT_EQ(target.wasm.memory64, c.memory64) << c.options[0];
        EXPECT_EQ(target.wasm.has_target_features, c.memory64) << c.options[0];
        // Index 15: the 16-byte class.
        EXPECT_EQ(target.placements[0][15].symbol_info, c.symbol_flags) << c.options[0];
        EXPECT_EQ(target.placements[0][15].alignment, 16U) << c.options[0];
        EXPECT_STREQ(target.placements[1][0].section_name, ".rodata") << c.options[0];
    }
}

// ---- Mach-O templates, read from their bytes ---------------------------------

// Clang's Mach-O template for triple, as bytes; empty when clang cannot make it.
std::string macho_template(const char* triple)
{
    const ScratchFolder folder;
    if (!clang_template(folder.path(), {std::string("--target=") + triple}))
        return "";
    return read_file(folder / "template.o");
}

std::uint32_t u32_at(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes.at(offset + i))} << (8 * i);
    return value;
}

void set_u32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where a little-endian 64-bit Mach-O file holds its fields.
constexpr std::size_t kMachHeader64Size = 32;
constexpr std::size_t kNcmdsOffset = 16;
constexpr std::size_t kSizeofcmdsOffset = 20;
constexpr std::size_t kSegment64Size = 72;
constexpr std::size_t kSection64Size = 80;
constexpr std::uint32_t kLcSegment64 = 0x19;
constexpr std::uint32_t kLcSymtab = 0x2;
constexpr std::uint32_t kLcBuildVersion = 0x32;

// The offset of the first load command cmd, walking the little-endian
// 64-bit file's commands; 0 when there is none.
std::size_t command_offset(const std::string& bytes, std::uint32_t cmd)
{
    std::size_t offset = kMachHeader64Size;
    for (std::uint32_t i = 0; i < u32_at(bytes, kNcmdsOffset); ++i) {
        if (u32_at(bytes, offset) == cmd)
            return offset;
        offset += u32_at(bytes, offset + 4);
    }
    return 0;
}

// The section header of the segment's section named name (16 bytes, NUL-padded).
std::size_t section_offset(const std::string& bytes, const std::string& name)
{
    const std::size_t segment = command_offset(bytes, kLcSegment64);
    for (std::uint32_t i = 0; i < u32_at(bytes, segment + 64); ++i) {
        const std::size_t section = segment + kSegment64Size + i * kSection64Size;
        if (bytes.compare(section, name.size() + 1, name.c_str(), name.size() + 1) == 0)
            return section;
    }
    return 0;
}

// Where each symbol of the template's table (an nlist_64) lies.
std::vector<std::size_t> symbol_offsets(const std::string& bytes)
{
    const std::size_t symtab = command_offset(bytes, kLcSymtab);
    std::vector<std::size_t> offsets;
    for (std::uint32_t i = 0; i < u32_at(bytes, symtab + 12); ++i)
        offsets.push_back(u32_at(bytes, symtab + 8) + std::size_t{i} * 16);
    return offsets;
}

struct MachOTargetCase {
    const char* triple;
    AddressSize address_size;
    std::uint32_t cpu_type;
    std::uint32_t cpu_subtype;
    std::uint32_t platform_command;  // LC_BUILD_VERSION or LC_VERSION_MIN_*
    std::uint32_t alignment_of_17;   // bytes, as clang aligns a writable array of 17
};

void PrintTo(const MachOTargetCase& c, std::ostream* out)
{
    *out << c.triple;
}

class MachOTemplate : public ::testing::TestWithParam<MachOTargetCase> {};

TEST_P(MachOTemplate, gives_the_targets_header_platform_and_placements)
{
    const MachOTargetCase& c = GetParam();
    if (const std::string want = missing({"clang"}); !want.empty())
        return skip_or_fail_for_want_of(want);
    const std::string bytes = macho_template(c.triple);
    ASSERT_FALSE(bytes.empty());
    ObjectTarget target{};
    ASSERT_EQ(read_template(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), target), nullptr);
    EXPECT_EQ(target.format, ObjectFormat::macho);
    EXPECT_EQ(target.byte_order, ByteOrder::little_endian);
    EXPECT_EQ(target.address_size, c.address_size);
    EXPECT_EQ(target.macho.cpu_type, c.cpu_type);
    EXPECT_EQ(target.macho.cpu_subtype, c.cpu_subtype);
    EXPECT_EQ(target.macho.header_flags, 0x2000U) << "MH_SUBSECTIONS_VIA_SYMBOLS";
    ASSERT_EQ(target.macho.platform_command_count, 1U);
    EXPECT_EQ(u32_at(std::string(reinterpret_cast<const char*>(target.macho.platform_commands), 4), 0),
              c.platform_command);
    // Index 15: the 16-byte class.
    EXPECT_STREQ(target.placements[0][15].section_name, "__DATA,__data");
    EXPECT_STREQ(target.placements[1][15].section_name, "__TEXT,__const");
    EXPECT_EQ(target.placements[0][15].symbol_info, 0x0F) << "N_SECT | N_EXT";
    const std::string data = counting_bytes(17);
    EXPECT_EQ(place_array(target, array_of(data, "a", DataAccess::writable, 1)).alignment, c.alignment_of_17);

    // The same bytes in any folder, with nothing of the folder in them.
    const ScratchFolder first;
    const ScratchFolder second;
    for (const ScratchFolder* folder : {&first, &second}) {
        const char* reason = write_object_file((*folder / "array.o").c_str(), target,
                                               array_of(data, "a_name_longer_than_sixteen", DataAccess::read_only, 8));
        ASSERT_EQ(reason, nullptr);
    }
    const std::string object = read_file(first / "array.o");
    EXPECT_TRUE(same_bytes(object, read_file(second / "array.o")));
    EXPECT_EQ(object.find(first.path().filename().string()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    ObjectRoute, MachOTemplate,
    ::testing::Values(MachOTargetCase{"x86_64-apple-macos11", AddressSize::bits64, 0x01000007, 3, kLcBuildVersion, 16},
                      MachOTargetCase{"arm64-apple-ios14", AddressSize::bits64, 0x0100000C, 0, kLcBuildVersion, 1},
                      MachOTargetCase{"x86_64-apple-macos10.12", AddressSize::bits64, 0x01000007, 3, 0x24,
                                      16},  // LC_VERSION_MIN_MACOSX
                      MachOTargetCase{"i386-apple-macos10.6", AddressSize::bits32, 7, 3, 0x24, 1}));

struct MachORefusal {
    const char* label;
    std::function<void(std::string& bytes)> change;  // of clang's x86-64 macOS template
    const char* reason;
};

void PrintTo(const MachORefusal& c, std::ostream* out)
{
    *out << c.label;
}

class RefusedMachOTemplate : public ::testing::TestWithParam<MachORefusal> {};

TEST_P(RefusedMachOTemplate, is_refused_with_its_reason)
{
    const MachORefusal& c = GetParam();
    if (const std::string want = missing({"clang"}); !want.empty())
        return skip_or_fail_for_want_of(want);
    std::string bytes = macho_template("x86_64-apple-macos11");
    ASSERT_FALSE(bytes.empty());
    c.change(bytes);
    // A copy of exactly its size: a read past the end shows under the sanitizers.
    const std::vector<unsigned char> exact(bytes.begin(), bytes.end());
    ObjectTarget target{};
    EXPECT_STREQ(read_template(exact.data(), exact.size(), target), c.reason);
}

constexpr const char* kMalformedCommands = "the template is a Mach-O object with malformed load commands";
constexpr const char* kMalformedSegment = "the template is a Mach-O object with a malformed segment command";
constexpr const char* kMalformedSymbols = "the template is a Mach-O object with a malformed symbol table";

INSTANTIATE_TEST_SUITE_P(
    ObjectRoute, RefusedMachOTemplate,
    ::testing::Values(
        MachORefusal{"cut off in the header", [](std::string& b) { b.resize(20); },
                     "the template is a cut-off Mach-O file"},
        MachORefusal{"cut off in the load commands", [](std::string& b) { b.resize(100); },
                     "the template is a Mach-O object with cut-off load commands"},
        MachORefusal{"load commands larger than the file",
                     [](std::string& b) { set_u32(b, kSizeofcmdsOffset, 0xFFFFFFF0); },
                     "the template is a Mach-O object with cut-off load commands"},
        MachORefusal{"a program", [](std::string& b) { set_u32(b, 12, 2); },
                     "the template is a Mach-O file but not an object"},
        MachORefusal{"no machine", [](std::string& b) { set_u32(b, 4, 0); },
                     "the template is a Mach-O object for no machine"},
        MachORefusal{"a load command of no size", [](std::string& b) { set_u32(b, kMachHeader64Size + 4, 0); },
                     kMalformedCommands},
        MachORefusal{"a load command past the others",
                     [](std::string& b) { set_u32(b, kNcmdsOffset, u32_at(b, kNcmdsOffset) + 1); }, kMalformedCommands},
        MachORefusal{"a load command larger than all",
                     [](std::string& b) { set_u32(b, kMachHeader64Size + 4, 0x7FFFFFF8); }, kMalformedCommands},
        MachORefusal{"more sections than the segment command holds",
                     [](std::string& b) { set_u32(b, command_offset(b, kLcSegment64) + 64, 0x40000000); },
                     kMalformedSegment},
        MachORefusal{"a second segment command",
                     [](std::string& b) { set_u32(b, command_offset(b, kLcBuildVersion), kLcSegment64); },
                     kMalformedSegment},
        MachORefusal{"no symbol table", [](std::string& b) { set_u32(b, command_offset(b, kLcSymtab), 0x7F); },
                     "the template is a Mach-O object without a symbol table"},
        MachORefusal{"symbols past the end",
                     [](std::string& b) {
                         set_u32(b, command_offset(b, kLcSymtab) + 8, static_cast<std::uint32_t>(b.size() - 8));
                     },
                     kMalformedSymbols},
        MachORefusal{"too many symbols",
                     [](std::string& b) { set_u32(b, command_offset(b, kLcSymtab) + 12, 0x10000000); },
                     kMalformedSymbols},
        MachORefusal{"names past the end",
                     [](std::string& b) { set_u32(b, command_offset(b, kLcSymtab) + 20, 0xFFFFFFFF); },
                     kMalformedSymbols},
        MachORefusal{"a name past the string table",
                     [](std::string& b) {
                         const std::uint32_t strings_size = u32_at(b, command_offset(b, kLcSymtab) + 20);
                         for (const std::size_t at : symbol_offsets(b))
                             set_u32(b, at, strings_size);
                     },
                     "the template is a Mach-O object with malformed symbol names"},
        MachORefusal{"a name without its end",
                     [](std::string& b) {
                         const std::size_t symtab = command_offset(b, kLcSymtab);
                         const std::size_t strings = u32_at(b, symtab + 16);
                         const std::size_t strings_size = u32_at(b, symtab + 20);
                         std::fill(b.begin() + static_cast<std::ptrdiff_t>(strings), b.end(), 'x');
                         b.resize(strings + strings_size);
                     },
                     "the template is a Mach-O object with malformed symbol names"},
        MachORefusal{"symbols of no section",
                     [](std::string& b) {
                         for (const std::size_t at : symbol_offsets(b))
                             b.at(at + 5) = 9;  // n_sect
                     },
                     "the template's arrays are not defined in its sections"},
        MachORefusal{"arrays in a zero-fill section",
                     [](std::string& b) { set_u32(b, section_offset(b, "__data") + 64, 1); },
                     "the template's arrays are not in data sections: compile it from the template source, whose "
                     "arrays hold data"},
        MachORefusal{"arrays aligned to 16 KiB",
                     [](std::string& b) { set_u32(b, section_offset(b, "__data") + 52, 14); },
                     "the template's arrays are aligned beyond 8192 bytes"},
        MachORefusal{"a comma in the segment's name",
                     [](std::string& b) { b.at(section_offset(b, "__data") + 16 + 2) = ','; },
                     "the template is a Mach-O object with malformed section names"},
        MachORefusal{"arrays beyond their section",
                     [](std::string& b) { set_u32(b, section_offset(b, "__const") + 40, 16); },
                     "the template's arrays lie outside their sections"}));

// ---- programs linked with the objects ---------------------------------------

// One writable array and one read-only array of the same bytes, each from
// its own definition and object, linked into one program.
struct LinkedArray {
    const char* name;
    DataAccess access;
    std::uint32_t alignment;
};

constexpr LinkedArray kLinkedArrays[] = {
    {"writable_bytes", DataAccess::writable, 16},
    {"read_only_bytes", DataAccess::read_only, 4096},
};

// Compares both arrays with the input file and their sizes with N, checks
// their alignment, writes to the writable one, then to the read-only one:
// that write faults (SIGSEGV, an access violation on Windows) and the
// handler ends the program with 20, the one status that means success.
constexpr const char* kProgramSource = R"(#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif
extern char writable_bytes[ARRAY_SIZE];
extern const char read_only_bytes[ARRAY_SIZE];
#ifdef __cplusplus
}
#endif

static unsigned char expected[65536];

static int differs(const char* array, uintptr_t alignment)
{
    return memcmp(array, expected, ARRAY_SIZE) != 0 || (uintptr_t)array % alignment != 0;
}

static void on_fault(int signal_number)
{
    (void)signal_number;
    _Exit(20);
}

int main(int argc, char** argv)
{
    FILE* file = argc == 2 ? fopen(argv[1], "rb") : NULL;
    if (file == NULL)
        return 10;
    size_t size = fread(expected, 1, sizeof expected, file);
    fclose(file);
    if (size != ARRAY_SIZE || sizeof writable_bytes != ARRAY_SIZE || sizeof read_only_bytes != ARRAY_SIZE)
        return 11;
    if (differs(writable_bytes, WRITABLE_ALIGNMENT))
        return 12;
    if (differs(read_only_bytes, READ_ONLY_ALIGNMENT))
        return 13;
    *(volatile char*)&writable_bytes[0] ^= 1;
    if (*(volatile char*)&writable_bytes[0] == (char)expected[0])
        return 14;
    signal(SIGSEGV, on_fault);
    *(volatile char*)&read_only_bytes[0] ^= 1;
    return 15;
}
)";

constexpr int kFaultedOnReadOnlyWrite = 20;

struct Build {
    std::vector<std::string> compiler;  // the program's compiler, with its language
    std::string c_compiler;             // the one that makes the template
    std::vector<std::string> options;
    std::vector<std::string> launcher;  // empty, or wine
};

// The whole route as datatools-run takes it, for each array: mkarray's
// definition read back, the object written; then the program linked with
// both objects and run.
::testing::AssertionResult builds_and_runs(const Build& build)
{
    const ScratchFolder folder;
    const std::string data = counting_bytes(4099);
    write_file(folder / "input.bin", data);
    if (const CommandRun run = compile_template({build.c_compiler}, folder.path()); run.status != 0)
        return ::testing::AssertionFailure() << "template: " << run.err;
    for (const LinkedArray& linked : kLinkedArrays) {
        const std::filesystem::path definition = folder / (std::string(linked.name) + ".c");
        write_file(definition, definition_text(data, linked.name));
        if (const char* reason = read_definition(definition.c_str(), linked.name, definition_block))
            return ::testing::AssertionFailure() << reason;
        const ArrayObject array{linked.name, definition_block.bytes, definition_block.size, linked.access,
                                linked.alignment};
        const std::filesystem::path object = folder / (std::string(linked.name) + ".o");
        if (const std::string reason = make_object(folder / "template.o", object, array); !reason.empty())
            return ::testing::AssertionFailure() << reason;
    }

    write_file(folder / "program.c", kProgramSource);
    std::vector<std::string> words = build.compiler;
    words.insert(words.end(), build.options.begin(), build.options.end());
    words.insert(words.end(),
                 {"-Wall", "-Wextra", "-Werror", "-Wl,--fatal-warnings", "-DARRAY_SIZE=" + std::to_string(data.size()),
                  "-DWRITABLE_ALIGNMENT=" + std::to_string(kLinkedArrays[0].alignment),
                  "-DREAD_ONLY_ALIGNMENT=" + std::to_string(kLinkedArrays[1].alignment), "program.c", "-x", "none",
                  "writable_bytes.o", "read_only_bytes.o", "-o", build.launcher.empty() ? "program" : "program.exe"});
    if (const CommandRun link = run_command(words, folder.path()); link.status != 0 || !link.err.empty())
        return ::testing::AssertionFailure() << "build: " << link.err;

    std::vector<std::string> program = build.launcher;
    program.insert(program.end(),
                   {build.launcher.empty() ? (folder / "program").string() : "program.exe", "input.bin"});
    const CommandRun run = run_command(program, folder.path());
    if (run.status != kFaultedOnReadOnlyWrite)
        return ::testing::AssertionFailure()
               << "the program ended with " << run.status << ", expected " << kFaultedOnReadOnlyWrite << "\n"
               << run.err;
    return ::testing::AssertionSuccess();
}

struct Compiler {
    const char* label;
    std::vector<std::string> words;
    const char* c_compiler;
};

struct LinkMode {
    const char* label;
    std::vector<std::string> options;
};

const Compiler kCompilers[] = {
    {"gcc", {"gcc", "-x", "c"}, "gcc"},
    {"gxx", {"g++", "-x", "c++"}, "gcc"},
    {"clang", {"clang", "-x", "c"}, "clang"},
    {"clangxx", {"clang++", "-x", "c++"}, "clang"},
};

const LinkMode kLinkModes[] = {
    {"pie", {}},
    {"static", {"-static"}},
    {"lto", {"-O2", "-flto"}},
    {"gc_sections", {"-ffunction-sections", "-fdata-sections", "-Wl,--gc-sections"}},
};

class NativeLink : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(NativeLink, runs_with_the_arrays_bytes_in_place)
{
    const auto [compiler_index, mode_index] = GetParam();
    const Compiler& compiler = kCompilers[compiler_index];
    if (const std::string want = missing({compiler.words[0], compiler.c_compiler}); !want.empty())
        return skip_or_fail_for_want_of(want);
    EXPECT_TRUE(builds_and_runs(Build{compiler.words, compiler.c_compiler, kLinkModes[mode_index].options, {}}));
}

std::string native_link_name(const ::testing::TestParamInfo<NativeLink::ParamType>& info)
{
    const auto [compiler_index, mode_index] = info.param;
    return std::string(kCompilers[compiler_index].label) + "_" + kLinkModes[mode_index].label;
}

INSTANTIATE_TEST_SUITE_P(ObjectRoute, NativeLink,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kCompilers)),
                                            ::testing::Range<std::size_t>(0, std::size(kLinkModes))),
                         native_link_name);

class MingwLink : public ::testing::TestWithParam<const char*> {};

TEST_P(MingwLink, runs_under_wine_with_the_arrays_bytes_in_place)
{
    const std::string language = GetParam();
    const std::string compiler = std::string("x86_64-w64-mingw32-") + (language == "c" ? "gcc" : "g++");
    if (const std::string want = missing({compiler, "x86_64-w64-mingw32-gcc", "wine"}); !want.empty())
        return skip_or_fail_for_want_of(want);
    EXPECT_TRUE(builds_and_runs(
        Build{{compiler, "-x", language}, "x86_64-w64-mingw32-gcc", {"-static"}, {"env", "WINEDEBUG=-all", "wine"}}));
}

INSTANTIATE_TEST_SUITE_P(ObjectRoute, MingwLink, ::testing::Values("c", "c++"));

// ---- the same bytes every time, and failures ----------------------------------

// The targets of an ELF and a COFF template, as gcc and MinGW's gcc make them.
std::vector<ObjectTarget> x86_64_targets()
{
    std::vector<ObjectTarget> targets;
    for (const char* compiler : {"gcc", "x86_64-w64-mingw32-gcc"}) {
        const ScratchFolder folder;
        ObjectTarget target{};
        if (compile_template({compiler}, folder.path()).status == 0 &&
            read_object_target((folder / "template.o").c_str(), target) == nullptr)
            targets.push_back(target);
    }
    return targets;
}

// Clang's AddressSanitizer counts each array's red zone in its symbol's size
// and raises its alignment: the template still tells the placement.
TEST(ObjectRoute, takes_a_template_made_with_address_sanitizer)
{
    if (const std::string want = missing({"clang"}); !want.empty())
        return skip_or_fail_for_want_of(want);
    const ScratchFolder folder;
    ASSERT_TRUE(clang_template(folder.path(), {"-fsanitize=address"}));
    ObjectTarget target{};
    ASSERT_EQ(read_object_target((folder / "template.o").c_str(), target), nullptr);
    const std::string data = counting_bytes(4096);
    const std::string name = "a";  // outlives the array, which points into it
    const ArrayObject array = array_of(data, name, DataAccess::writable, 1);
    EXPECT_GE(place_array(target, array).alignment, 32U);
}

TEST(ObjectRoute, makes_the_same_bytes_in_any_folder)
{
    const std::vector<ObjectTarget> targets = x86_64_targets();
    ASSERT_EQ(targets.size(), 2U) << "gcc and x86_64-w64-mingw32-gcc make the templates";
    for (const ObjectTarget& target : targets) {
        const ScratchFolder first;
        const ScratchFolder second;
        const std::string data = counting_bytes(999);
        std::string objects[2];
        for (const ScratchFolder* folder : {&first, &second}) {
            write_file(*folder / "array.c", definition_text(data, "a_name_longer_than_eight"));
            ASSERT_EQ(read_definition((*folder / "array.c").c_str(), "a_name_longer_than_eight", definition_block),
                      nullptr);
            const ArrayObject array{"a_name_longer_than_eight", definition_block.bytes, definition_block.size,
                                    DataAccess::read_only, 8};
            ASSERT_EQ(write_object_file((*folder / "array.o").c_str(), target, array), nullptr);
            objects[folder == &first ? 0 : 1] = read_file(*folder / "array.o");
        }
        EXPECT_TRUE(same_bytes(objects[0], objects[1]));
        EXPECT_EQ(objects[0].find(first.path().filename().string()), std::string::npos);
    }
}

TEST(ObjectRoute, reports_a_file_it_cannot_create_or_write)
{
    const ScratchFolder folder;
    const std::string data = counting_bytes(100);
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {folder / "missing" / "array.o", "cannot create the object file"},
        {"/dev/full", "cannot write the object file"},
    };
    const std::vector<ObjectTarget> targets = x86_64_targets();
    ASSERT_EQ(targets.size(), 2U) << "gcc and x86_64-w64-mingw32-gcc make the templates";
    for (const ObjectTarget& target : targets) {
        for (const auto& c : cases) {
            const char* reason =
                write_object_file(c.path.c_str(), target, array_of(data, "a", DataAccess::writable, 1));
            EXPECT_STREQ(reason, c.reason) << c.path;
        }
    }
}

TEST(ObjectRoute, refuses_an_alignment_or_a_name_it_cannot_write)
{
    const ScratchFolder folder;
    const std::string data = counting_bytes(100);
    const struct {
        const char* name;
        std::uint32_t alignment;
        const char* reason;
    } cases[] = {
        {"a", 0, "the alignment is not a power of two from 1 to 8192"},
        {"a", 3, "the alignment is not a power of two from 1 to 8192"},
        {"a", 16384, "the alignment is not a power of two from 1 to 8192"},
        {"", 1, "the array has no name"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = folder / "array.o";
        const char* reason = write_object_file(path.c_str(), x86_64_targets().at(0),
                                               array_of(data, c.name, DataAccess::writable, c.alignment));
        EXPECT_STREQ(reason, c.reason) << c.name << " " << c.alignment;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace
