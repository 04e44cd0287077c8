// The small formatter that fills message templates: %s, %c and %d, as a
// formatted print would, without pulling in a print runtime.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/output_stream.hpp"

struct FormatValue {
    enum class Kind { text, byte, number };
    Kind kind;
    const char* text;
    std::int32_t number;  // the byte for Kind::byte
};

constexpr FormatValue text_value(const char* text)
{
    return {FormatValue::Kind::text, text, 0};
}
constexpr FormatValue byte_value(unsigned char byte)
{
    return {FormatValue::Kind::byte, nullptr, byte};
}
constexpr FormatValue number_value(std::int32_t number)
{
    return {FormatValue::Kind::number, nullptr, number};
}

// Writes format with its placeholders filled from values in order. A
// placeholder without a value left is written as it stands.
void put_formatted(OutputStream& stream, std::string_view format, std::span<const FormatValue> values);
