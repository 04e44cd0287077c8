// Fills message templates into an output stream.
#include "frame/format.hpp"

// Copies the text up to each percent sign, then handles the character after it, taking values in
// order. The kind of the value, not the letter, decides how it is written: %d with a text value
// prints the text.
void put_formatted(OutputStream& stream, std::string_view format, std::span<const FormatValue> values)
{
    std::size_t next_value = 0;
    std::size_t position = 0;
    while (position < format.size()) {
        const std::size_t percent = format.find('%', position);
        const std::size_t literal_end = percent == std::string_view::npos ? format.size() : percent;
        put_bytes(stream, format.data() + position, literal_end - position);
        // No percent sign is left, or it is the last character. For "50%", "50" has gone out above
        // and the lone "%" follows here.
        if (literal_end + 1 >= format.size()) {
            put_bytes(stream, format.data() + literal_end, format.size() - literal_end);
            return;
        }
        const char directive = format[literal_end + 1];
        position = literal_end + 2;
        if (directive == '%') {
            put_byte(stream, '%');
            continue;
        }
        const bool known = directive == 's' || directive == 'c' || directive == 'd';
        // Neither case uses up a value, so an unknown "%x" leaves the next value for the next
        // placeholder.
        if (!known || next_value == values.size()) {
            put_bytes(stream, format.data() + literal_end, 2);
            continue;
        }
        const FormatValue& value = values[next_value++];
        switch (value.kind) {
        case FormatValue::Kind::text:
            put_string(stream, value.text);
            break;
        case FormatValue::Kind::byte:
            put_byte(stream, static_cast<char>(value.number));
            break;
        case FormatValue::Kind::number:
            put_decimal(stream, value.number);
            break;
        }
    }
}
