// The C array text writer.
#include "mkarray/c_array_writer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "mkarray/c_array_text.hpp"

namespace {

constexpr std::size_t kSeparatedFieldWidth = kFieldWidth + text_length(kValueSeparator);
constexpr std::int32_t kLineValues = static_cast<std::int32_t>(kValuesPerLine);

// Every byte's value field (three characters, right-aligned, space-filled)
// behind its separating comma, so that no value is formatted at run time. A
// line's first value takes the field alone, from offset 1.
using SeparatedFields = std::array<std::array<char, kSeparatedFieldWidth>, 256>;

constexpr SeparatedFields make_separated_fields()
{
    SeparatedFields fields{};
    for (std::size_t value = 0; value < fields.size(); ++value) {
        fields[value][0] = kValueSeparator[0];
        fields[value][1] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
        fields[value][2] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
        fields[value][3] = static_cast<char>('0' + value % 10);
    }
    return fields;
}

constexpr SeparatedFields kSeparatedFields = make_separated_fields();

// One line's values (1 to 16) are composed here and put with one call: they
// hold no line feed, so they take the stream's plain path.
void put_line_values(OutputStream& output, const unsigned char* values, std::int32_t count)
{
    std::array<char, kValuesPerLine * kSeparatedFieldWidth> line;
    std::memcpy(line.data(), kSeparatedFields[values[0]].data() + 1, kFieldWidth);
    std::size_t used = kFieldWidth;
    for (std::int32_t i = 1; i < count && i < kLineValues; ++i) {
        std::memcpy(line.data() + used, kSeparatedFields[values[i]].data(), kSeparatedFieldWidth);
        used += kSeparatedFieldWidth;
    }
    // A full line has a constant size, which lets the copy into the stream inline.
    if (count == kLineValues)
        put_plain(output, line.data(), kFieldWidth + (kValuesPerLine - 1) * kSeparatedFieldWidth);
    else
        put_plain(output, line.data(), used);
}

}  // namespace

void write_c_array(OutputStream& output, unsigned char* buffer, std::int32_t n, const char* name)
{
    put_plain(output, kArrayOpening, text_length(kArrayOpening));
    put_string(output, name);
    put_plain(output, kCountOpening, text_length(kCountOpening));
    put_decimal(output, n);
    put_plain(output, kValuesOpening, text_length(kValuesOpening));
    // An empty input gets no value field: its buffer holds nothing read.
    for (std::int32_t line_start = 0; line_start < n; line_start += kLineValues) {
        if (line_start > 0) {
            // The separator goes before the line break, so no line begins with a comma.
            put_plain(output, kValueSeparator, text_length(kValueSeparator));
            put_bytes(output, kLineBreak, text_length(kLineBreak));
        }
        put_line_values(output, buffer + line_start, std::min(kLineValues, n - line_start));
    }
    put_bytes(output, kArrayClosing, text_length(kArrayClosing));
}
