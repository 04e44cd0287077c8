// compose_windows_command_line on arbitrary arguments, against a splitter
// that reads the line back as the C runtime does, lead bytes included.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_sink.hpp"
#include "platform/text_buffer.hpp"
#include "platform/windows_command_line.hpp"
#include "tests/command_line_split.hpp"

namespace {

bool no_lead_bytes(unsigned char)
{
    return false;
}

// Whether a command line can carry the words, told character by character:
// none ends in a lead byte, and the program holds no quote.
bool carriable(const std::vector<std::string>& words, LeadByteTest is_lead_byte)
{
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w];
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (is_lead_byte(static_cast<unsigned char>(word[i]))) {
                if (i + 1 == word.size())
                    return false;
                ++i;
            } else if (w == 0 && word[i] == '"') {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Input: one byte whose lowest bit picks the code page (932, or one without
// lead bytes), then the arguments, the program's first, each ended by a NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const LeadByteTest is_lead_byte = (data[0] & 1) != 0 ? is_code_page_932_lead_byte : no_lead_bytes;
    std::vector<std::string> words;
    for (const std::uint8_t* at = data + 1; at <= data + size;) {
        words.push_back(argument_text(at, data + size));
        at += words.back().size() + 1;
    }

    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    // Room for every byte doubled and escaped, and the quotes and blanks.
    std::vector<char> block(4 * size + 16);
    TextBuffer text = text_buffer(block.data(), block.size());
    const bool carried = compose_windows_command_line(text, arguments.data(), is_lead_byte);

    FUZZ_CHECK(carried == carriable(words, is_lead_byte));
    if (!carried)
        return 0;
    FUZZ_CHECK(!text.overflowed);
    const std::string line(text.bytes, text.size);
    FUZZ_CHECK(line.find('\0') == std::string::npos);
    FUZZ_CHECK(split_as_the_c_runtime(line, is_lead_byte) == words);
    return 0;
}
