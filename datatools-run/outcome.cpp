// Recognising the tool's outcome: its exit status, and its message compared
// byte for byte with the catalogue texts it can print.
#include "datatools-run/outcome.hpp"

#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

#include "frame/format.hpp"
#include "frame/messages.hpp"
#include "frame/output_stream.hpp"

namespace {

// A sink that checks what a stream writes against the bytes expected, so
// that a known message is recognised without composing it anywhere.
struct ExpectedBytes {
    const char* bytes;
    std::size_t size;
    std::size_t checked;
    bool differs;
};

bool check_against_expected(void* context, const char* bytes, std::size_t size)
{
    auto* expected = static_cast<ExpectedBytes*>(context);
    if (expected->differs || size > expected->size - expected->checked ||
        std::memcmp(expected->bytes + expected->checked, bytes, size) != 0) {
        expected->differs = true;
        return true;
    }
    expected->checked += size;
    return true;
}

OutputStream checking_stream;

// How much of the bytes a catalogue text must account for.
enum class PrintedMatch { whole, prefix };

// Whether bytes are (or, for PrintedMatch::prefix, begin with) the catalogue text
// filled with values, as the tool's text stream prints it: each line feed as CR LF.
bool prints_as(const char* bytes, std::size_t size, std::string_view text, std::span<const FormatValue> values,
               PrintedMatch match)
{
    ExpectedBytes expected{bytes, size, 0, false};
    open_stream(checking_stream, ByteSink{check_against_expected, &expected}, OutputMode::text);
    put_formatted(checking_stream, text, values);
    (void)flush_stream(checking_stream);
    return !expected.differs && (match == PrintedMatch::prefix || expected.checked == size);
}

std::size_t printed_size(std::string_view text)
{
    std::size_t size = text.size();
    for (const char byte : text)
        size += byte == '\n' ? 1 : 0;
    return size;
}

// The usage text: its fixed beginning, up to the program path, and the
// description that closes it.
bool is_usage(const StepRequest& request, const TextBuffer& output)
{
    const std::string_view usage =
        request.tool == StepTool::mkarray ? messages::mkarray_usage : messages::resstamp_usage;
    const std::string_view description =
        request.tool == StepTool::mkarray ? messages::mkarray_description : messages::resstamp_description;
    const std::string_view before_path(usage.data(), usage.find("%s"));
    const std::size_t description_size = printed_size(description);
    if (output.size < printed_size(before_path) + description_size)
        return false;
    return prints_as(output.bytes, output.size, before_path, {}, PrintedMatch::prefix) &&
           prints_as(output.bytes + output.size - description_size, description_size, description, {},
                     PrintedMatch::whole);
}

Reason reason_in_message(const StepRequest& request, const TextBuffer& output)
{
    if (output.overflowed)
        return Reason::ended_by_status;
    const FormatValue input[] = {text_value(request.input)};
    const FormatValue output_name[] = {text_value(request.output)};
    if (prints_as(output.bytes, output.size, messages::cannot_read, input, PrintedMatch::whole))
        return Reason::cannot_read;
    if (prints_as(output.bytes, output.size, messages::cannot_write, output_name, PrintedMatch::whole))
        return Reason::cannot_write;
    if (prints_as(output.bytes, output.size, messages::too_large, {}, PrintedMatch::whole))
        return Reason::too_large;
    if (prints_as(output.bytes, output.size, messages::no_memory, {}, PrintedMatch::whole))
        return Reason::no_memory;
    if (is_usage(request, output))
        return Reason::usage;
    return Reason::ended_by_status;
}

// The words of each reason, in the order of Reason.
constexpr const char* kReasonWords[] = {"",          "usage",           "cannot read",     "cannot write", "too large",
                                        "no memory", "ended by status", "ended by signal", "cannot start"};
static_assert(std::size(kReasonWords) == static_cast<std::size_t>(Reason::cannot_start) + 1);

}  // namespace

Outcome classify_run(const StepRequest& request, ProcessEnding ending, const TextBuffer& output)
{
    const bool printed = output.size > 0 || output.overflowed;
    switch (ending.kind) {
    case ProcessEnding::Kind::not_started:
        return Outcome{Reason::cannot_start, ending.number, false};
    case ProcessEnding::Kind::signalled:
        return Outcome{Reason::ended_by_signal, ending.number, printed};
    case ProcessEnding::Kind::exited:
        break;
    }
    if (ending.number == 1 && !printed)
        return Outcome{Reason::success, 0, false};
    if (ending.number == 0 && printed) {
        const Reason named = reason_in_message(request, output);
        if (named != Reason::ended_by_status)
            return Outcome{named, 0, false};
    }
    return Outcome{Reason::ended_by_status, ending.number, printed};
}

const char* reason_words(Reason reason)
{
    return kReasonWords[static_cast<std::size_t>(reason)];
}
