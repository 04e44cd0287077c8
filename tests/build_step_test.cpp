// The parts of datatools-run that need no process: its command line, the
// outcome read from a run, depfile names, the declaration header and the
// Windows command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datatools-run/command_line.hpp"
#include "datatools-run/depfile.hpp"
#include "datatools-run/header.hpp"
#include "datatools-run/keywords.hpp"
#include "datatools-run/outcome.hpp"
#include "mkarray/c_array_reader.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/windows_command_line.hpp"
#include "tests/command_line_split.hpp"
#include "tests/support.hpp"

namespace {

// Runs compose on an empty 64 KiB buffer and copies the result out, so the next call can reuse the
// static block. The parameter is a plain function pointer, which a lambda converts to only when it
// captures nothing; whatever compose needs must travel in words. A text that did not fit comes
// back as "(overflowed)", so that a cut-off text is not compared as if it were whole.
std::string text_of(void (*compose)(TextBuffer&, const std::vector<std::string>&),
                    const std::vector<std::string>& words)
{
    static char block[1 << 16];
    TextBuffer text = text_buffer(block, sizeof block);
    compose(text, words);
    return text.overflowed ? "(overflowed)" : std::string(text.bytes, text.size);
}

// ---- the command line -------------------------------------------------------

struct CommandCase {
    std::vector<std::string> words;  // after the program name
    ParsedCommand::Kind kind;
    // Compared only when kind is usage_error; the other rows leave it empty and their problem goes
    // unchecked.
    std::string problem;  // for a usage error
};

// GoogleTest finds PrintTo by the argument's type and uses it to show the row in a failure. The
// quotes make an empty word visible as ''.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    for (const std::string& word : c.words)
        *out << "'" << word << "' ";
}

// parse_command over the words as datatools-run's arguments. The words stay
// alive with the vector the parsed request points into.
ParsedCommand parse_words(std::vector<std::string> words)
{
    // Static because the parsed command keeps pointers into these strings after the return. The
    // next call replaces both vectors, so a result must be examined before parse_words is called
    // again.
    static std::vector<std::string> kept;
    kept = std::move(words);
    kept.insert(kept.begin(), "datatools-run");
    static std::vector<char*> argv;
    argv.clear();
    argv.reserve(kept.size() + 1);
    // The pointers are taken only now, after the program name was inserted: the insertion moves
    // the strings, and a short string may keep its bytes inside the string object, so an earlier
    // pointer could be left dangling. The loop variable has to be a reference for the same reason.
    for (std::string& word : kept)
        argv.push_back(word.data());
    // Ends the array as main's argv ends, with a null pointer that the count passed below leaves
    // out. With no words at all the count is 1, the program name alone.
    argv.push_back(nullptr);
    return parse_command(static_cast<int>(kept.size()), argv.data());
}

class Command : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, is_parsed_or_refused_with_its_problem)
{
    const CommandCase& c = GetParam();
    const ParsedCommand parsed = parse_words(c.words);
    EXPECT_EQ(parsed.kind, c.kind);
    // The text of the problem is read only for a refused command, where the row says what to
    // expect.
    if (c.kind == ParsedCommand::Kind::usage_error) {
        EXPECT_EQ(std::string(parsed.problem), c.problem);
    }
}

using Kind = ParsedCommand::Kind;
// Each row is one command line with its expected kind. Several rows differ from an accepted one in
// a single point, so that the problem named can come only from it: "--header h resstamp in out AB
// 5" has the right number of arguments for resstamp and is refused for the header alone. The text
// must match whole, including a colon or "not" at its end.
INSTANTIATE_TEST_SUITE_P(
    BuildStep, Command,
    ::testing::Values(
        CommandCase{{"mkarray", "in", "out", "name"}, Kind::step, ""},
        CommandCase{{"--header", "h", "--depfile", "d", "--program", "p", "mkarray", "in", "out", "n"}, Kind::step, ""},
        CommandCase{{"resstamp", "in", "out", "AB", "5"}, Kind::step, ""},
        // Words after the tool are its arguments, even when they look like options.
        CommandCase{{"mkarray", "--header", "out", "name"}, Kind::step, ""}, CommandCase{{"--help"}, Kind::help, ""},
        CommandCase{{"--version"}, Kind::version, ""}, CommandCase{{}, Kind::usage_error, "no tool named"},
        // --describe-template stands alone, with a file.
        CommandCase{{"--describe-template", "t.o"}, Kind::describe, ""},
        CommandCase{{"--describe-template", ""}, Kind::usage_error, "unknown option"},
        CommandCase{{"--describe-template"}, Kind::usage_error, "unknown option"},
        CommandCase{{"--describe-template", "t.o", "mkarray", "in", "out", "n"}, Kind::usage_error, "unknown option"},
        CommandCase{{"--bogus", "mkarray", "in", "out", "n"}, Kind::usage_error, "unknown option"},
        CommandCase{
            {"--depfile", "a", "--depfile", "b", "mkarray", "in", "out", "n"}, Kind::usage_error, "option given twice"},
        CommandCase{{"--program"}, Kind::usage_error, "option without a file"},
        CommandCase{{"--program", "", "mkarray", "in", "out", "n"}, Kind::usage_error, "option without a file"},
        CommandCase{{"cat", "in", "out"}, Kind::usage_error, "unknown tool"},
        CommandCase{{"mkarray", "in", "out"}, Kind::usage_error, "wrong number of arguments for"},
        CommandCase{{"resstamp", "in", "out", "AB"}, Kind::usage_error, "wrong number of arguments for"},
        CommandCase{{"--header", "h", "resstamp", "in", "out", "AB", "5"},
                    Kind::usage_error,
                    "a declaration header is only for"},
        CommandCase{{"--header", "h", "mkarray", "in", "out", "9lives"},
                    Kind::usage_error,
                    "a declaration header needs NAME to be a C identifier, not"},
        CommandCase{
            {"--object", "o.o", "--template", "t.o", "--read-only", "--align", "16", "mkarray", "in", "out", "n"},
            Kind::step,
            ""},
        CommandCase{{"--object", "o.o", "mkarray", "in", "out", "n"},
                    Kind::usage_error,
                    "--object and --template go together:"},
        CommandCase{{"--template", "t.o", "mkarray", "in", "out", "n"},
                    Kind::usage_error,
                    "--object and --template go together:"},
        CommandCase{{"--read-only", "mkarray", "in", "out", "n"}, Kind::usage_error, "an option only for --object:"},
        CommandCase{{"--object", "o", "--template", "t", "--read-only", "--read-only", "mkarray", "in", "out", "n"},
                    Kind::usage_error,
                    "option given twice"},
        CommandCase{{"--object", "o", "--template", "t", "resstamp", "in", "out", "AB", "5"},
                    Kind::usage_error,
                    "an object is only for"},
        CommandCase{{"--object", "o", "--template", "t", "mkarray", "in", "out", "a-b"},
                    Kind::usage_error,
                    "an object needs NAME to be a C identifier, not"},
        // An empty word is named by what is wrong, as no quoted word can show it.
        CommandCase{{"--object", "o", "--template", "t", "--header", "h", "mkarray", "in", "out", ""},
                    Kind::usage_error,
                    "NAME is empty: an object needs a C identifier as NAME, such as logo"},
        CommandCase{{"--header", "h", "mkarray", "in", "out", ""},
                    Kind::usage_error,
                    "NAME is empty: a declaration header needs a C identifier as NAME, such as logo"},
        CommandCase{{"mkarray", "in", "out", ""}, Kind::step, ""},
        CommandCase{{"--object", "o", "--template", "t", "--align", "", "mkarray", "in", "out", "n"},
                    Kind::usage_error,
                    "--align without a number: give a power of two from 1 to 8192, such as 16"},
        CommandCase{{"--object", "o", "--template", "t", "--align"},
                    Kind::usage_error,
                    "--align without a number: give a power of two from 1 to 8192, such as 16"}));

TEST(CommandLine, takes_an_alignment_only_as_a_power_of_two_up_to_8192)
{
    // An expected value of 0 marks a refusal, since 0 is itself no valid alignment. The refused
    // rows each probe another edge: 3 is in range but no power of two, 16384 is a power of two but
    // above 8192, "0x10" and "16 " hold a byte that is no decimal digit, and the last has twenty
    // digits and exceeds what 64 bits hold.
    const std::pair<std::string, unsigned long> rows[] = {
        {"1", 1},
        {"2", 2},
        {"8192", 8192},
        {"0", 0},
        {"3", 0},
        {"16384", 0},
        {"", 0},
        {"-4", 0},
        {"0x10", 0},
        {"16 ", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& [text, alignment] : rows) {
        const ParsedCommand parsed =
            parse_words({"--object", "o", "--template", "t", "--align", text, "mkarray", "in", "out", "n"});
        // A refused row checks the kind only; request.align is read just for commands that were
        // accepted.
        if (alignment == 0) {
            EXPECT_EQ(parsed.kind, ParsedCommand::Kind::usage_error) << text;
        } else {
            EXPECT_EQ(parsed.kind, ParsedCommand::Kind::step) << text;
            EXPECT_EQ(parsed.request.align, alignment) << text;
        }
    }
}

// ---- the names a step refuses -----------------------------------------------

std::vector<std::string> words_of(const char* text)
{
    // Splits at any white space, line breaks included, and sorts, so that two lists compare equal
    // whatever their order or layout. Duplicates stay: a word listed twice in one list and once in
    // the other is a difference.
    std::istringstream list(text);
    std::vector<std::string> words;
    for (std::string word; list >> word;)
        words.push_back(word);
    std::sort(words.begin(), words.end());
    return words;
}

std::vector<std::string> step_keywords()
{
    return words_of(kReservedWords);
}

// The words of a build helper's own list: those between begin and end in the file.
std::vector<std::string> listed_words(const std::string& file, const std::string& begin, const std::string& end)
{
    // A file that cannot be opened leaves the text empty. The search for begin then fails and the
    // placeholder below is returned, which makes the comparison fail with the file's name in it.
    std::ifstream stream(std::string(DATATOOLS_SOURCE_DIR) + "/" + file);
    std::stringstream whole;
    whole << stream.rdbuf();
    const std::string text = whole.str();
    const std::size_t start = text.find(begin);
    // When begin is missing, stop takes over npos from start, so the one check below covers both a
    // missing begin and a missing end. The search for end starts behind begin, because begin may
    // itself contain the end marker.
    const std::size_t stop = start == std::string::npos ? start : text.find(end, start + begin.size());
    if (stop == std::string::npos)
        return {"(no list found in " + file + ")"};
    // The list is what lies strictly between the markers. With begin "BEGIN" at 2 and end at 12,
    // the text taken starts at 7 and is 12 - 2 - 5 = 5 bytes long.
    std::istringstream list(text.substr(start + begin.size(), stop - start - begin.size()));
    std::vector<std::string> words;
    for (std::string word; list >> word;)
        words.push_back(word);
    std::sort(words.begin(), words.end());
    return words;
}

// The helpers keep copies of the list in their own languages, so a keyword added to kReservedWords
// has to be added to both files as well. The markers are exact text from those files: rewording
// the line that opens a list there breaks this test even when the words agree.
TEST(Names, the_cmake_helper_and_the_bazel_rules_refuse_the_steps_keywords)
{
    EXPECT_EQ(listed_words("cmake/datatoolsHelpers.cmake", "set(${out_keywords}", "PARENT_SCOPE)"), step_keywords());
    // The begin marker ends in the three quotes that open the Python string, and the same three
    // quotes are the end marker.
    EXPECT_EQ(listed_words("bazel/defs.bzl", "_KEYWORDS = [word for word in \"\"\"", "\"\"\""), step_keywords());
}

TEST(Names, the_cmake_helper_refuses_the_steps_header_names)
{
    // Only the CMake helper's copy of the header names is compared here. As with the keywords,
    // order and line breaks do not count.
    EXPECT_EQ(listed_words("cmake/datatoolsHelpers.cmake", "set(${out_headers}", "PARENT_SCOPE)"),
              words_of(kSystemHeaderNames));
}

TEST(Names, every_keyword_is_refused_by_every_route_and_a_near_name_is_not)
{
    // The four ways to run mkarray: plain, with a header, with an object, and with both. The empty
    // route matters, because a keyword is refused even when neither a header nor an object is
    // asked for.
    const std::vector<std::vector<std::string>> routes = {{},
                                                          {"--header", "h"},
                                                          {"--object", "o", "--template", "t"},
                                                          {"--header", "h", "--object", "o", "--template", "t"}};
    for (const std::vector<std::string>& route : routes) {
        for (const std::string& word : step_keywords()) {
            std::vector<std::string> words = route;
            words.insert(words.end(), {"mkarray", "in", "out", word});
            const ParsedCommand parsed = parse_words(words);
            EXPECT_EQ(parsed.kind, Kind::usage_error) << word << " after " << route.size() << " options";
        }
        // Each differs from a keyword by case, an underscore or a few letters, so a comparison
        // that ignored case or matched only a prefix would refuse one of them and fail here.
        for (const char* near : {"Int", "int_", "_int", "classes", "_bool", "BOOL", "_Float", "_Float8", "restricts"}) {
            std::vector<std::string> words = route;
            words.insert(words.end(), {"mkarray", "in", "out", near});
            EXPECT_EQ(parse_words(words).kind, Kind::step) << near << " after " << route.size() << " options";
        }
    }
    // resstamp has no NAME: its type may be any word.
    EXPECT_EQ(parse_words({"resstamp", "in", "out", "int", "5"}).kind, Kind::step);
}

// NAME.h in an include folder would be found by #include <NAME.h> before the
// system's header; in either case, as Windows and macOS find files. Without a
// header nothing is hidden.
TEST(Names, a_system_headers_name_is_refused_where_a_header_is_written_and_only_there)
{
    // Changes ASCII letters only and does not depend on the locale. It takes and returns char, so
    // std::transform can apply it to a string directly.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const std::vector<std::vector<std::string>> with_header = {{"--header", "h"},
                                                               {"--header", "h", "--object", "o", "--template", "t"}};
    for (const std::string& name : words_of(kSystemHeaderNames)) {
        // Three spellings of each name are tried: time gives time, Time and TIME. A file system
        // that ignores case would find any of them for the system's header.
        std::string capital = name;
        capital[0] = upper(capital[0]);
        std::string shouted = name;
        std::transform(shouted.begin(), shouted.end(), shouted.begin(), upper);
        for (const std::string& word : {name, capital, shouted}) {
            // float is a keyword first.
            if (is_reserved_word(word.c_str()))
                continue;
            for (const std::vector<std::string>& route : with_header) {
                std::vector<std::string> words = route;
                words.insert(words.end(), {"mkarray", "in", "out", word});
                const ParsedCommand parsed = parse_words(words);
                EXPECT_EQ(parsed.kind, Kind::usage_error) << word;
                // The kind alone would also be usage_error for a refusal with another cause, so
                // the problem has to mention the header's name.
                EXPECT_NE(std::string(parsed.problem).find("C or POSIX header's name"), std::string::npos) << word;
            }
            // The same word passes when no header is written, both for the plain array and for an
            // object.
            EXPECT_EQ(parse_words({"mkarray", "in", "out", word}).kind, Kind::step) << word;
            EXPECT_EQ(parse_words({"--object", "o", "--template", "t", "mkarray", "in", "out", word}).kind, Kind::step)
                << word;
        }
    }
    // Names that only resemble a header's: longer ones, the two parts of sys/stat.h taken singly,
    // and cstdio, which C++ includes without .h.
    for (const char* near : {"stdio_", "stdio_h", "time2", "sys", "stat", "cstdio", "strings_", "unistd1"})
        EXPECT_EQ(parse_words({"--header", "h", "mkarray", "in", "out", near}).kind, Kind::step) << near;
}

// ---- the outcome of a run ---------------------------------------------------

struct OutcomeCase {
    const char* label;
    // How the process ended, with its number: the exit status, the signal, or the system's error
    // when it was not started.
    ProcessEnding ending;
    std::string printed;  // Shift_JIS, CR LF
    Reason reason;
    // The number expected beside the reason: the status, signal or start error where the reason is
    // the ending itself, and 0 for success and for a recognised message.
    int number;
    // True in the rows where the tool printed something that was not recognised, so that the user
    // gets to see it. A recognised message is replaced by its reason, and empty output leaves
    // nothing to show.
    bool shows_output;
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.label;
}

class RunOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// A function and not a constant table, because the expected bytes are converted to Shift_JIS when
// the test program runs.
std::vector<OutcomeCase> outcome_cases()
{
    using Kind = ProcessEnding::Kind;
    const std::string usage =
        crlf(sjis("使い方:\n >/usr/bin/mkarray [入力ファイル名] [出力ファイル名] [変数名]\n") +
             sjis("\n入力ファイルのデータをC言語のテキストデータにして出力ファイル名に書き込みます。\n"));
    // Status 1 with nothing printed is success, and status 0 goes with the tool's own failure
    // messages. Both halves count: status 1 with "hello" is no success, status 0 with no output is
    // reported by its status, and the memory message under status 3 is not taken as no_memory. The
    // match is exact as well, so the message without its CR is not recognised.
    return {
        {"success", {Kind::exited, 1}, "", Reason::success, 0, false},
        {"cannot read", {Kind::exited, 0}, crlf(sjis(" in.bin が読めない\n")), Reason::cannot_read, 0, false},
        {"cannot write", {Kind::exited, 0}, crlf(sjis(" out.c に書き込めない\n")), Reason::cannot_write, 0, false},
        {"too large", {Kind::exited, 0}, sjis("元データサイズが大きすぎます。"), Reason::too_large, 0, false},
        {"no memory", {Kind::exited, 0}, crlf(sjis("メモリなし\n")), Reason::no_memory, 0, false},
        {"usage", {Kind::exited, 0}, usage, Reason::usage, 0, false},
        // Another file's name in the message is not this step's message: shown as it came.
        {"cannot read, other name",
         {Kind::exited, 0},
         crlf(sjis(" other が読めない\n")),
         Reason::ended_by_status,
         0,
         true},
        {"message without CR", {Kind::exited, 0}, sjis(" in.bin が読めない\n"), Reason::ended_by_status, 0, true},
        {"status 1 with output", {Kind::exited, 1}, "hello\n", Reason::ended_by_status, 1, true},
        {"status 0, nothing printed", {Kind::exited, 0}, "", Reason::ended_by_status, 0, false},
        {"status 3", {Kind::exited, 3}, crlf(sjis("メモリなし\n")), Reason::ended_by_status, 3, true},
        {"signal", {Kind::signalled, 9}, "", Reason::ended_by_signal, 9, false},
        {"not started", {Kind::not_started, 2}, "", Reason::cannot_start, 2, false},
    };
}

TEST_P(RunOutcome, is_named_by_status_and_known_message)
{
    const OutcomeCase& c = GetParam();
    char in[] = "in.bin";
    char out[] = "out.c";
    char name[] = "data";
    // There is no closing null pointer; the request carries the count, 3, instead.
    char* arguments[] = {in, out, name};
    StepRequest request{};
    request.tool = StepTool::mkarray;
    request.tool_name = "mkarray";
    request.tool_arguments = arguments;
    request.tool_argument_count = 3;
    // The names a message is compared with. " in.bin" followed by the cannot-read text is this
    // step's message, while the same text after " other" is not.
    request.input = in;
    request.output = out;
    // A copy, because TextBuffer holds a pointer to writable bytes and the row is const.
    std::string printed = c.printed;
    // Capacity and size are equal and the overflow mark is off: output that was captured complete.
    // An empty string gives a buffer of size 0.
    const TextBuffer output{printed.data(), printed.size(), printed.size(), false};
    const Outcome outcome = classify_run(request, c.ending, output);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.number, c.number);
    EXPECT_EQ(outcome.shows_output, c.shows_output);
}

INSTANTIATE_TEST_SUITE_P(BuildStep, RunOutcome, ::testing::ValuesIn(outcome_cases()));

// ---- depfile names ----------------------------------------------------------

struct DepfileNameCase {
    std::string name;
    // The name as the depfile spells it. Backslashes are doubled only in front of an escaped
    // blank: one backslash and a blank become three backslashes and a blank, two for the backslash
    // and one for the blank, whereas the backslash in a\b stays single.
    std::string written{};  // empty when the name cannot be carried
    // The byte that the depfile cannot carry, or NUL when the name can be written. Where several
    // bytes are unfit the first is expected: '*' for a*? and '<' for the row that begins a<>.
    char uncarried = '\0';
    DepfilePlace place = DepfilePlace::prerequisite;
};

void PrintTo(const DepfileNameCase& c, std::ostream* out)
{
    *out << "'" << c.name << "'" << (c.place == DepfilePlace::target ? " as the target" : "");
}

class DepfileName : public ::testing::TestWithParam<DepfileNameCase> {};

// The written forms; that GNU Make and Ninja read each back as the name, or
// cannot, is checked with the real programs by tests/depfile_readers.sh.
TEST_P(DepfileName, is_escaped_or_left_out_as_make_and_ninja_read_it)
{
    const DepfileNameCase& c = GetParam();
    EXPECT_EQ(depfile_uncarried_byte(c.name.c_str(), c.place), c.uncarried);
    static char block[256];
    TextBuffer text = text_buffer(block, sizeof block);
    // Both functions have to agree: the name is appended exactly when no uncarried byte was
    // reported. For a refused name written is empty, so the next check also shows that no part of
    // the name was left in the text.
    EXPECT_EQ(append_depfile_name(text, c.name.c_str(), c.place), c.uncarried == '\0');
    EXPECT_EQ(std::string(text.bytes, text.size), c.written);
}

// The place of a byte in the name can decide. A colon inside is escaped but one at the end is
// refused, a tilde is refused only at the start, a closing bracket passes without an opening one,
// and parentheses pass unless the name ends in one, as lib(member) does. A percent sign is carried
// in a prerequisite and refused in a target. The rows with bytes above 0x7F, in UTF-8 and in
// Shift_JIS, must come out unchanged.
const DepfileNameCase kDepfileNameCases[] = {
    {.name = "plain/file-1.bin", .written = "plain/file-1.bin"},
    {.name = "a b", .written = "a\\ b"},
    {.name = "a\\ b", .written = "a\\\\\\ b"},
    {.name = "a\\\\  b", .written = "a\\\\\\\\\\ \\ b"},
    {.name = "a#b", .written = "a\\#b"},
    {.name = "a$b", .written = "a$$b"},
    {.name = "a:b", .written = "a\\:b"},
    {.name = "a\\b\\", .uncarried = '\\'},
    {.name = "a\\b", .written = "a\\b"},
    {.name = "a%b", .written = "a%b"},
    {.name = "a%b", .uncarried = '%', .place = DepfilePlace::target},
    {.name = "logo (1)].bin", .written = "logo\\ (1)].bin"},
    {.name = "(x){}@!,~+-", .written = "(x){}@!,~+-"},
    {.name = "d/~x", .written = "d/~x"},
    {.name = "\xe3\x83\xad\xe3\x82\xb4.bin", .written = "\xe3\x83\xad\xe3\x82\xb4.bin"},
    {.name = "\x82\xa0.bin", .written = "\x82\xa0.bin"},
    {.name = "a;b", .uncarried = ';'},
    {.name = "it's", .uncarried = '\''},
    {.name = "a\"b", .uncarried = '"'},
    {.name = "r&d", .uncarried = '&'},
    {.name = "a=b", .uncarried = '='},
    {.name = "a[1]", .uncarried = '['},
    {.name = "a*?", .uncarried = '*'},
    {.name = "a<>|^`", .uncarried = '<'},
    {.name = "a\tb", .uncarried = '\t'},
    {.name = "a\nb", .uncarried = '\n'},
    {.name = "a\\#b", .uncarried = '\\'},
    {.name = "a\\$b", .uncarried = '\\'},
    {.name = "a\\:b", .uncarried = '\\'},
    {.name = "a:", .uncarried = ':'},
    {.name = "~x", .uncarried = '~'},
    {.name = "lib(member)", .uncarried = ')'},
};

INSTANTIATE_TEST_SUITE_P(BuildStep, DepfileName, ::testing::ValuesIn(kDepfileNameCases));

struct RelativeCase {
    std::string path;
    std::string folder;
    // Whether the name may climb out of folder with "../" steps.
    bool through_parents;
    std::string name;
};

class NameFromFolder : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(NameFromFolder, is_relative_only_where_the_build_tool_names_it_so)
{
    const RelativeCase& c = GetParam();
    // The lambda must capture nothing to convert to text_of's function pointer, so the flag
    // travels as a third word, "yes" or "no".
    EXPECT_EQ(text_of(
                  [](TextBuffer& text, const std::vector<std::string>& words) {
                      append_name_from(text, words[0].c_str(), words[1].c_str(), words[2] == "yes");
                  },
                  {c.path, c.folder, c.through_parents ? "yes" : "no"}),
              c.name);
}

// From /a/b to /src/in.bin no folder is shared, so both levels are climbed: ../../src/in.bin. With
// a sibling folder one step is enough. A path stays as given when it lies outside the folder and
// climbing is off, when it holds // or /./, when it is relative already, and when it is the folder
// itself.
INSTANTIATE_TEST_SUITE_P(BuildStep, NameFromFolder,
                         ::testing::Values(RelativeCase{"/b/datatools/x.c", "/b", false, "datatools/x.c"},
                                           RelativeCase{"/b//datatools/./x.c", "/b", false, "/b//datatools/./x.c"},
                                           RelativeCase{"/elsewhere/o.res", "/b", false, "/elsewhere/o.res"},
                                           RelativeCase{"/we ird$#'/src/in.bin", "/we ird$#'/build", true,
                                                        "../src/in.bin"},
                                           RelativeCase{"/src/in.bin", "/a/b", true, "../../src/in.bin"},
                                           RelativeCase{"relative/in.bin", "/b", true, "relative/in.bin"},
                                           RelativeCase{"/b", "/b", true, "/b"}));

// ---- the declaration header -------------------------------------------------

TEST(DeclarationHeader, takes_its_size_from_the_strict_reading_of_the_definition)
{
    // The size comes from the one reader of mkarray's text, which reads no
    // further than the declaration and takes nothing mkarray would not write.
    struct Row {
        std::string definition;
        std::string name;
        long size;  // -1: refused
    };
    // The first row stops in the middle of the data and is still accepted, since only the
    // declaration counts. 65535 is the largest size taken; 65536 is one too many, and 655350 shows
    // that a further digit is not ignored. A size with leading zeros, a missing size, another
    // name, a missing brace and an empty file are refused.
    const Row rows[] = {
        {"char logo[207]={ 1,", "logo", 207},
        {"char x[0]={};\r\n", "x", 0},
        {"char x[65535]={", "x", 65535},
        {"char x[65536]={", "x", -1},
        {"char x[655350]={", "x", -1},
        {"char x[007]={", "x", -1},
        {"char x[]={", "x", -1},
        {"char y[3]={", "x", -1},
        {"char x[3]=", "x", -1},
        {"char xx[3]={", "x", -1},
        {"", "x", -1},
    };
    const ScratchFolder folder;
    static DefinitionBytes definition;
    for (const Row& row : rows) {
        write_file(folder / "array.c", row.definition);
        const char* reason = read_definition_declaration((folder / "array.c").c_str(), row.name.c_str(), definition);
        // A null reason means the declaration was accepted. Only then is definition.size read,
        // because the static block may still hold an earlier row's value after a refusal.
        EXPECT_EQ(reason == nullptr ? static_cast<long>(definition.size) : -1, row.size) << row.definition;
    }
}

TEST(DeclarationHeader, takes_its_guard_from_the_name_as_written)
{
    // Returns a copy of the text, so the static block can serve the next header while earlier
    // results are still compared.
    const auto header = [](const std::string& name, long size, DataAccess access = DataAccess::writable) {
        static char block[4096];
        TextBuffer text = text_buffer(block, sizeof block);
        compose_header(text, name.c_str(), size, access);
        return std::string(text.bytes, text.size);
    };
    const std::string logo = header("logo", 207);
    EXPECT_NE(logo.find("#ifndef DATATOOLS_ARRAY_logo_H\n#define DATATOOLS_ARRAY_logo_H\n"), std::string::npos);
    EXPECT_NE(logo.find("extern \"C\" {"), std::string::npos);
    // The line breaks on both sides make this the whole line: a writable array is declared without
    // const.
    EXPECT_NE(logo.find("\nextern char logo[207];\n"), std::string::npos);
    // The guard keeps the name's case, so the headers of logo and LOGO can both be included in one
    // source file.
    EXPECT_NE(header("LOGO", 1).find("#ifndef DATATOOLS_ARRAY_LOGO_H"), std::string::npos);

    // ISO C and C++ have no array of size 0: only the GNU dialect is given one
    // (tests/datatools_run_test.cpp compiles it in the strictest modes).
    const std::string empty = header("none", 0);
    EXPECT_NE(empty.find("\n#ifdef __GNUC__\n__extension__ extern char none[0];\n#else\nextern char none[];\n#endif\n"),
              std::string::npos)
        << empty;
    // Outside the GNU dialect the empty array is declared without a size, and sizeof cannot be
    // applied to such an incomplete type, so the header must not recommend it.
    EXPECT_EQ(empty.find("sizeof gives their number"), std::string::npos);
    // Read-only access has to put const into both branches, the GNU one and the other.
    EXPECT_NE(header("none", 0, DataAccess::read_only)
                  .find("\n__extension__ extern const char none[0];\n#else\nextern const char none[];\n"),
              std::string::npos);
}

// ---- the Windows command line -----------------------------------------------

bool no_lead_bytes(unsigned char)
{
    return false;
}

struct ComposedLine {
    // What compose_windows_command_line returned. It is false only for arguments that cannot be
    // carried; lack of room shows in line instead.
    bool carried;
    // After a refusal this holds what was composed up to that point, so it means something only
    // when carried is true.
    std::string line;
};

ComposedLine composed(const std::vector<std::string>& words, LeadByteTest is_lead_byte)
{
    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    for (const std::string& word : words)
        arguments.push_back(const_cast<char*>(word.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    // compose_windows_command_line takes no count and stops at this null pointer.
    arguments.push_back(nullptr);
    static char block[1 << 16];
    TextBuffer text = text_buffer(block, sizeof block);
    const bool carried = compose_windows_command_line(text, arguments.data(), is_lead_byte);
    return ComposedLine{carried, text.overflowed ? "(overflowed)" : std::string(text.bytes, text.size)};
}

// Holds a blank and several backslashes: the program's entry is quoted whole and its backslashes
// are copied singly, unlike those before a quote in the other arguments.
const std::string kProgram = "C:\\Program Files\\datatools\\bin\\mkarray.exe";

// Composes a line and splits it again. A word with a blank that ends in a backslash gets that
// backslash doubled before the closing quote, while the word ending in two backslashes has no
// blank and goes unquoted and unchanged. A backslash followed by a quote becomes three backslashes
// and a quote: the one doubled, and one more to escape the quote.
TEST(WindowsCommandLine, splits_back_into_the_same_arguments)
{
    // Shift_JIS characters whose second byte is 0x5C, as a backslash is: ソ and 表.
    const std::vector<std::string> words{kProgram,
                                         "plain",
                                         "",
                                         "two words",
                                         "tab\there",
                                         "say \"hi\"",
                                         "back\\slash",
                                         "ends with\\",
                                         "ends\\\\",
                                         "\\\"",
                                         "\\\\\"quoted\\\\\"",
                                         "semi;colon $dollar #hash *?",
                                         sjis("日本\\"),
                                         sjis("ソ 表"),
                                         sjis("x ソ"),
                                         sjis("ソ\"q"),
                                         sjis("ソ\\\" 表"),
                                         sjis("ソ"),
                                         "ok"};
    const ComposedLine line = composed(words, is_code_page_932_lead_byte);
    // Stops the test here on a refusal, as splitting a partial line would only add misleading
    // failures.
    ASSERT_TRUE(line.carried);
    EXPECT_EQ(split_as_the_c_runtime(line.line, is_code_page_932_lead_byte), words) << line.line;
    // Plain words go as they stand.
    EXPECT_NE(line.line.find(" plain \"\" "), std::string::npos) << line.line;
}

// The exact text for the words where a trail byte 0x5C meets a blank, a
// quote or the closing quote: it stays one byte, never doubled or escaped.
TEST(WindowsCommandLine, quotes_a_trail_byte_0x5C_as_part_of_its_character)
{
    // The character's bytes are 0x83 0x5C. In the second row they are appended together as one
    // character and the count of backslashes stays 0, so the closing quote follows directly. In
    // the fourth row the real backslash stands before a blank, not a quote, and is not doubled;
    // the last row needs no quotes at all.
    const struct {
        const char* word;  // UTF-8, as Shift_JIS on the line
        const char* line;  // what follows the program
    } rows[] = {
        {"ソ 表", "\"ソ 表\""},   {"x ソ", "\"x ソ\""}, {"ソ\"q", "\"ソ\\\"q\""},
        {"ソ\\ x", "\"ソ\\ x\""}, {"ソ\\", "ソ\\"},
    };
    for (const auto& row : rows) {
        const ComposedLine line = composed({"p", sjis(row.word)}, is_code_page_932_lead_byte);
        EXPECT_TRUE(line.carried);
        // The expected line is converted to Shift_JIS as a whole, program entry included, and
        // compared byte for byte.
        EXPECT_TRUE(same_bytes(sjis(std::string("\"p\" ") + row.line), line.line));
    }
}

// Without lead bytes (a single-byte code page) the same bytes are two
// characters, the second a backslash, doubled before the closing quote.
TEST(WindowsCommandLine, takes_0x5C_as_a_backslash_in_a_code_page_without_lead_bytes)
{
    const std::vector<std::string> words{"p", sjis("x ソ"), sjis("ソ\"q")};
    const ComposedLine line = composed(words, no_lead_bytes);
    ASSERT_TRUE(line.carried);
    // In the first word 0x5C is a backslash at the end, written twice before the closing quote. In
    // the second it stands before a quote: two for the backslash and one to escape the quote make
    // three.
    EXPECT_TRUE(same_bytes("\"p\" \"x \x83\\\\\" \"\x83\\\\\\\"q\"", line.line));
    EXPECT_EQ(split_as_the_c_runtime(line.line, no_lead_bytes), words);
}

// What no command line can carry: a lead byte at an argument's end would take
// the next byte of the line as its second; the program's entry ends at a quote.
TEST(WindowsCommandLine, refuses_a_lead_byte_that_ends_an_argument_and_a_quote_in_the_program)
{
    // The whole word is checked before any of it is written, so the refusal does not depend on
    // whether the word needs quotes: this one would go without them, the next one with them.
    EXPECT_FALSE(composed({"p", "ok", "\x83"}, is_code_page_932_lead_byte).carried);
    EXPECT_FALSE(composed({"p", "x \x83"}, is_code_page_932_lead_byte).carried);
    // The program's entry has a loop of its own in the composer, so its lead byte and its quote
    // are tried separately.
    EXPECT_FALSE(composed({"p\x83"}, is_code_page_932_lead_byte).carried);
    EXPECT_FALSE(composed({"a\"b.exe", "x"}, is_code_page_932_lead_byte).carried);
    // The same byte is an ordinary character where the code page has no lead bytes, so the refusal
    // comes from the code page and not from the byte's value.
    EXPECT_TRUE(composed({"p", "\x83"}, no_lead_bytes).carried);
}

}  // namespace
