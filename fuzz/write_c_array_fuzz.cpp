// write_c_array on arbitrary data and names, checked by reading the text back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_sink.hpp"
#include "mkarray/c_array_writer.hpp"

// Input: one byte giving the name's length, the name (up to its first NUL),
// then the data, at most 65535 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t name_size = std::min<std::size_t>(data[0], size - 1);
    const std::string name = argument_text(data + 1, data + 1 + name_size);
    const std::size_t n = std::min<std::size_t>(size - 1 - name_size, 65535);
    // Exactly the input buffer's data area would do, but an exact copy makes
    // a read past n visible to the address checker.
    std::vector<unsigned char> buffer(data + 1 + name_size, data + 1 + name_size + n);

    MemoryStream output(OutputMode::text);
    write_c_array(output.stream, buffer.data(), static_cast<std::int32_t>(n), name.c_str());
    const std::string& text = output.flushed();

    const std::string opening = "char " + crlf(name) + "[" + std::to_string(n) + "]={";
    FUZZ_CHECK(text.compare(0, opening.size(), opening) == 0);
    const std::size_t lines = (n + 15) / 16;
    const std::size_t file_name_size = crlf(name).size();
    const std::size_t expected_size = n == 0
                                          ? 9 + file_name_size + 1 + 4
                                          : 4 * n + 12 + file_name_size + std::to_string(n).size() + 3 * ((n - 1) / 16);
    FUZZ_CHECK(text.size() == expected_size);

    // Every line feed comes with its carriage return, and no carriage return comes alone.
    for (std::size_t i = opening.size(); i < text.size(); ++i) {
        if (text[i] == '\n')
            FUZZ_CHECK(text[i - 1] == '\r');
        if (text[i] == '\r')
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
    }

    std::size_t position = opening.size();
    for (std::size_t index = 0; index < n; ++index) {
        if (index > 0) {
            FUZZ_CHECK(text[position++] == ',');
            if (index % 16 == 0) {
                FUZZ_CHECK(text.compare(position, 3, "\r\n\t") == 0);
                position += 3;
            }
        }
        char field[8];
        (void)std::snprintf(field, sizeof field, "%3u", static_cast<unsigned>(buffer[index]));
        FUZZ_CHECK(text.compare(position, 3, field) == 0);
        position += 3;
    }
    FUZZ_CHECK(text.substr(position) == "};\r\n");
    FUZZ_CHECK(lines == 0 || std::count(text.begin(), text.end(), '\n') ==
                                 static_cast<std::ptrdiff_t>(lines + std::count(name.begin(), name.end(), '\n')));
    return 0;
}
