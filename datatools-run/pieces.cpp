// The step by pieces. The writer library is called here rather than the
// mkarray program once a piece: some 1,025 program starts for 64 MiB cost
// seconds, the writer itself a fraction of that. The object takes each
// piece's bytes as the writer was given them, in the same moment: unlike a
// program's output, no text here can differ from them, so none is read back.
#include "datatools-run/pieces.hpp"

#include <cstdio>
#include <cstring>

#include "datatools-run/object_step.hpp"
#include "datatools-run/outputs.hpp"
#include "frame/output_stream.hpp"
#include "mkarray/c_array_text.hpp"
#include "mkarray/c_array_writer.hpp"

namespace {

// One step by pieces; the blocks it fills lie beside it, large and static.
struct PieceRun {
    const char* name;
    ArraySource source;
    std::uint64_t size;
    std::uint64_t made;         // input bytes made into text so far
    std::FILE* text_file;       // OUT's temporary, or OUT itself
    bool text_failed;           // a write to text_file failed
    std::uint64_t piece_at;     // bytes of the piece's text handed on so far
    std::uint64_t piece_first;  // where the piece's first value begins in its text
    std::uint64_t piece_end;    // where its last value ends
    std::size_t piece_size;     // bytes in the piece block
    std::size_t taken;          // of them handed to the object
    StepProblem problem;
};

PieceRun run;
OutputStream text_stream;
OutputStream piece_stream;
unsigned char piece[kPieceSize];
unsigned char drained[kPieceSize];

bool write_text(void*, const char* bytes, std::size_t size)
{
    if (!run.text_failed && std::fwrite(bytes, 1, size, run.text_file) != size)
        run.text_failed = true;
    return !run.text_failed;
}

// A piece's text minus its opening "char NAME[n]={" and its closing "};"
// CR LF: the values alone, with their commas and line breaks, go on to OUT.
bool pass_values(void*, const char* bytes, std::size_t size)
{
    const std::uint64_t start = run.piece_at;
    const std::uint64_t end = start + size;
    run.piece_at = end;
    const std::uint64_t first = start > run.piece_first ? start : run.piece_first;
    const std::uint64_t last = end < run.piece_end ? end : run.piece_end;
    if (first < last)
        put_plain(text_stream, bytes + (first - start), static_cast<std::size_t>(last - first));
    return true;
}

std::uint64_t decimal_digits(std::uint64_t value)
{
    std::uint64_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// NAME as the writer puts it: each line feed as CR LF.
std::uint64_t written_name_size(const char* name)
{
    std::uint64_t size = 0;
    for (const char* at = name; *at != '\0'; ++at)
        size += *at == '\n' ? 2 : 1;
    return size;
}

// Where a piece of count values (count > 0) has its values in the writer's
// text: after "char NAME[count]={", the first value 3 characters, every other
// 4 with its comma, and a CR LF TAB before each line after the first.
void locate_values(std::uint64_t count)
{
    run.piece_at = 0;
    run.piece_first = text_length(kArrayOpening) + written_name_size(run.name) + text_length(kCountOpening) +
                      decimal_digits(count) + text_length(kValuesOpening);
    constexpr std::uint64_t kSeparated = kFieldWidth + text_length(kValueSeparator);
    constexpr std::uint64_t kLineBreakSize = text_length(kStoredLineSeparator) - text_length(kValueSeparator);
    run.piece_end =
        run.piece_first + kFieldWidth + kSeparated * (count - 1) + kLineBreakSize * ((count - 1) / kValuesPerLine);
}

void fail(const char* words, const char* file)
{
    if (run.problem.words == nullptr)
        run.problem = StepProblem{words, file};
}

// Up to wanted bytes from the source into piece, which may give fewer at a time.
std::size_t pull(std::size_t wanted)
{
    std::size_t got = 0;
    while (got < wanted) {
        const std::size_t more = run.source.next(run.source.context, piece + got, wanted - got);
        if (more == 0)
            break;
        got += more;
    }
    return got;
}

// The next piece of the bytes taken and made into text in OUT. False once
// there is a problem; a source that stops short leaves its own for the caller.
bool make_piece()
{
    const std::uint64_t left = run.size - run.made;
    const std::size_t wanted = left < kPieceSize ? static_cast<std::size_t>(left) : kPieceSize;
    const std::size_t got = pull(wanted);
    if (got != wanted) {
        fail("cannot read", nullptr);
        return false;
    }
    run.made += got;
    run.piece_size = got;
    run.taken = 0;
    locate_values(got);
    open_stream(piece_stream, ByteSink{pass_values, nullptr}, OutputMode::text);
    write_c_array(piece_stream, piece, static_cast<std::int32_t>(got), run.name);
    (void)flush_stream(piece_stream);  // pass_values never fails
    if (run.made < run.size) {
        put_plain(text_stream, kStoredLineSeparator, text_length(kStoredLineSeparator));
    } else {
        put_plain(text_stream, kStoredArrayClosing, text_length(kStoredArrayClosing));
    }
    if (text_stream.failed)
        fail("cannot write", nullptr);
    return run.problem.words == nullptr;
}

// The object's source: the bytes of the piece last made into text, and
// another piece made whenever they are all handed on.
std::size_t next_values(void*, unsigned char* block, std::size_t capacity)
{
    for (;;) {
        const std::size_t pending = run.piece_size - run.taken;
        if (pending > 0) {
            const std::size_t count = pending < capacity ? pending : capacity;
            std::memcpy(block, piece + run.taken, count);
            run.taken += count;
            return count;
        }
        if (run.problem.words != nullptr || run.made == run.size || !make_piece())
            return 0;
    }
}

void write_object(const StepRequest& request)
{
    const ArraySource source{next_values, nullptr};
    const StepProblem problem = write_step_object(request, nullptr, run.size, &source);
    // A problem of the pieces is why the object stopped short: it comes first.
    if (problem.words != nullptr)
        fail(problem.words, problem.file);
}

// The lines before the definition that align it: the same request in each
// compiler's words, and a compiler that has none fails rather than
// compiling an array the reader's offsets would not hold true in.
void put_alignment(unsigned long alignment)
{
    const char* const lines[] = {
        "/* Aligned to ", " bytes, as its contents' offsets need. */\n#if defined(__GNUC__)\n__attribute__((aligned(",
        "))) /* GCC and Clang */\n#elif defined(_MSC_VER)\n__declspec(align(",
        ")) /* MSVC */\n#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n_Alignas(",
        ") /* C11 */\n#else\n#error \"this compiler has no way to align the array\"\n#endif\n"};
    for (std::size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i) {
        if (i > 0)
            put_decimal(text_stream, static_cast<long long>(alignment));
        put_bytes(text_stream, lines[i], std::strlen(lines[i]));
    }
}

void write_outputs(const StepRequest& request, unsigned long alignment)
{
    open_stream(text_stream, ByteSink{write_text, nullptr}, OutputMode::text);
    if (alignment != 0)
        put_alignment(alignment);
    put_plain(text_stream, kArrayOpening, text_length(kArrayOpening));
    put_string(text_stream, run.name);
    put_plain(text_stream, kCountOpening, text_length(kCountOpening));
    put_decimal(text_stream, static_cast<long long>(run.size));
    put_plain(text_stream, kValuesOpening, text_length(kValuesOpening));
    if (request.object != nullptr) {
        write_object(request);
    } else {
        while (next_values(nullptr, drained, sizeof drained) > 0) {
        }
    }
    if (run.problem.words == nullptr && run.made != run.size)
        fail("cannot write the object file", request.object);
    if (run.problem.words == nullptr && request.object != nullptr && !close_output(StepOutput::object))
        fail("cannot write the object file", request.object);
    if (run.problem.words == nullptr && !flush_stream(text_stream))
        fail("cannot write", nullptr);
}

}  // namespace

StepProblem write_by_pieces(const StepRequest& request, const PieceBytes& from)
{
    run = PieceRun{};
    run.name = request.name;
    run.source = from.source;
    run.size = from.size;
    run.text_file = output_stream(StepOutput::text);
    write_outputs(request, from.alignment);
    if (run.problem.words == nullptr && (!close_output(StepOutput::text) || run.text_failed))
        fail("cannot write", nullptr);
    return run.problem;
}
