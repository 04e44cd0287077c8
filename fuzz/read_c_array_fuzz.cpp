// mkarray's text reader, its oracle the writer: what the writer writes the
// reader reads back to the same bytes, and any text the reader takes the
// writer writes again byte for byte; anything else is refused with a reason.
// The text arrives in pieces of fuzzed sizes, so that whole lines and single
// bytes, the reader's two paths, meet every boundary.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_sink.hpp"
#include "mkarray/c_array_reader.hpp"
#include "mkarray/c_array_writer.hpp"

namespace {

DefinitionBytes definition;

// Feeds text in pieces whose sizes come from the seed bytes, then finishes.
const char* read_in_pieces(const std::string& text, const std::string& name, const std::uint8_t* sizes,
                           std::size_t size_count)
{
    DefinitionReader reader{};
    start_definition(reader, name.c_str(), definition);
    std::size_t at = 0;
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t piece = size_count == 0 ? text.size() : 1 + sizes[i % size_count] * (1 + i % 7);
        const std::size_t taken = std::min(piece, text.size() - at);
        read_definition_piece(reader, text.data() + at, taken);
        at += taken;
    }
    return finish_definition(reader);
}

std::string written(std::vector<unsigned char>& bytes, const std::string& name)
{
    MemoryStream output(OutputMode::text);
    write_c_array(output.stream, bytes.data(), static_cast<std::int32_t>(bytes.size()), name.c_str());
    return output.flushed();
}

}  // namespace

// Input: a mode byte, a byte giving the name's length, the name (up to its
// first NUL), eight bytes of piece sizes, then the rest: the data to write
// (mode even) or the text to read (mode odd).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kSizeBytes = 8;
    if (size < 2 + kSizeBytes)
        return 0;
    const bool read_raw_text = (data[0] & 1U) != 0;
    const std::size_t name_size = std::min<std::size_t>(data[1], size - 2 - kSizeBytes);
    const std::string name = argument_text(data + 2, data + 2 + name_size);
    const std::uint8_t* const sizes = data + 2 + name_size;
    const std::uint8_t* const rest = sizes + kSizeBytes;
    const std::size_t rest_size = size - 2 - name_size - kSizeBytes;

    if (!read_raw_text) {
        std::vector<unsigned char> bytes(rest, rest + std::min<std::size_t>(rest_size, kLargestDefinition));
        const std::string text = written(bytes, name);
        FUZZ_CHECK(read_in_pieces(text, name, sizes, kSizeBytes) == nullptr);
        FUZZ_CHECK(definition.size == bytes.size());
        FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), definition.bytes));
        return 0;
    }

    const std::string text(reinterpret_cast<const char*>(rest), rest_size);
    const char* const reason = read_in_pieces(text, name, sizes, kSizeBytes);
    if (reason != nullptr) {
        FUZZ_CHECK(reason[0] != '\0');
        for (const char* at = reason; *at != '\0'; ++at)
            FUZZ_CHECK(*at >= ' ' && *at <= '~');
        return 0;
    }
    std::vector<unsigned char> bytes(definition.bytes, definition.bytes + definition.size);
    FUZZ_CHECK(written(bytes, name) == text);
    return 0;
}
