// The definition mkarray wrote, read back byte by byte against the only text
// mkarray writes for its NAME, N and values.
#include "mkarray/c_array_reader.hpp"

#include <cstdio>
#include <cstring>

#include "mkarray/c_array_text.hpp"

namespace {

constexpr const char* kCannotRead = "cannot read the definition";
constexpr const char* kOtherName = "the definition names another array";
constexpr const char* kNotMkarrayText = "the definition is not mkarray's text";

void refuse(DefinitionReader& reader, const char* reason)
{
    reader.part = DefinitionPart::refused;
    reader.reason = reason;
}

void begin(DefinitionReader& reader, DefinitionPart part, const char* literal)
{
    reader.part = part;
    reader.literal = literal;
}

void begin_field(DefinitionReader& reader)
{
    reader.part = DefinitionPart::field;
    reader.field_value = 0;
    reader.field_characters = 0;
    reader.field_has_digit = false;
}

// What follows the value just read: the next one's separator, or the closing.
void after_value(DefinitionReader& reader)
{
    if (reader.values == reader.count)
        begin(reader, DefinitionPart::closing, kStoredArrayClosing);
    else if (reader.values % kValuesPerLine == 0)
        begin(reader, DefinitionPart::separator, kStoredLineSeparator);
    else
        begin(reader, DefinitionPart::separator, kValueSeparator);
}

void after_literal(DefinitionReader& reader)
{
    switch (reader.part) {
    case DefinitionPart::opening:
        reader.part = DefinitionPart::name;
        break;
    case DefinitionPart::bracket:
        reader.part = DefinitionPart::count;
        break;
    case DefinitionPart::braces:
        // No value field at all for an empty array: "char NAME[0]={};".
        if (reader.count == 0)
            begin(reader, DefinitionPart::closing, kStoredArrayClosing);
        else
            begin_field(reader);
        break;
    case DefinitionPart::separator:
        begin_field(reader);
        break;
    case DefinitionPart::closing:
        reader.part = DefinitionPart::done;
        break;
    default:
        break;
    }
}

void take_byte(DefinitionReader& reader, char byte);

void take_literal_byte(DefinitionReader& reader, char byte)
{
    if (byte != *reader.literal) {
        // Right after NAME, anything but '[' means the text's NAME goes on.
        refuse(reader, reader.part == DefinitionPart::bracket ? kOtherName : kNotMkarrayText);
        return;
    }
    ++reader.literal;
    if (*reader.literal == '\0')
        after_literal(reader);
}

// NAME as mkarray writes it: as it stands, but each line feed as CR LF.
void take_name_byte(DefinitionReader& reader, char byte)
{
    if (!reader.line_feed_next && *reader.name_at == '\0') {
        begin(reader, DefinitionPart::bracket, kCountOpening);
        take_byte(reader, byte);
        return;
    }
    const char expected = reader.line_feed_next ? '\n' : *reader.name_at == '\n' ? '\r' : *reader.name_at;
    if (byte != expected) {
        refuse(reader, kOtherName);
        return;
    }
    if (*reader.name_at == '\n' && !reader.line_feed_next) {
        reader.line_feed_next = true;
        return;
    }
    reader.line_feed_next = false;
    ++reader.name_at;
}

void take_count_byte(DefinitionReader& reader, char byte)
{
    if (byte >= '0' && byte <= '9') {
        // The count is written without leading zeros, and mkarray writes no more than its limit.
        if (reader.count_digits > 0 && reader.count == 0) {
            refuse(reader, kNotMkarrayText);
            return;
        }
        reader.count = reader.count * 10 + static_cast<std::size_t>(byte - '0');
        ++reader.count_digits;
        if (reader.count > kLargestDefinition)
            refuse(reader, kNotMkarrayText);
        return;
    }
    if (reader.count_digits == 0) {
        refuse(reader, kNotMkarrayText);
        return;
    }
    begin(reader, DefinitionPart::braces, kValuesOpening);
    take_byte(reader, byte);
}

// A field is "  d", " dd" or "ddd": spaces only before the first digit, no
// leading zero, and the last character always a digit.
void take_field_byte(DefinitionReader& reader, char byte)
{
    const bool last = reader.field_characters == kFieldWidth - 1;
    ++reader.field_characters;
    if (byte == ' ' && !reader.field_has_digit && !last)
        return;
    if (byte < '0' || byte > '9' || (byte == '0' && !reader.field_has_digit && !last)) {
        refuse(reader, kNotMkarrayText);
        return;
    }
    reader.field_has_digit = true;
    reader.field_value = reader.field_value * 10 + static_cast<unsigned>(byte - '0');
    if (!last)
        return;
    if (reader.field_value > kLargestValue) {
        refuse(reader, kNotMkarrayText);
        return;
    }
    reader.out->bytes[reader.values] = static_cast<unsigned char>(reader.field_value);
    ++reader.values;
    after_value(reader);
}

void take_byte(DefinitionReader& reader, char byte)
{
    switch (reader.part) {
    case DefinitionPart::opening:
    case DefinitionPart::bracket:
    case DefinitionPart::braces:
    case DefinitionPart::separator:
    case DefinitionPart::closing:
        take_literal_byte(reader, byte);
        break;
    case DefinitionPart::name:
        take_name_byte(reader, byte);
        break;
    case DefinitionPart::count:
        take_count_byte(reader, byte);
        break;
    case DefinitionPart::field:
        take_field_byte(reader, byte);
        break;
    case DefinitionPart::done:
        refuse(reader, kNotMkarrayText);  // a byte after the closing line end
        break;
    case DefinitionPart::refused:
        break;
    }
}

// The file passes through this block; a step reads one definition at a time.
char piece_block[4096];

// Whether "char NAME[N]={" has been read whole: what follows is a value or the closing.
bool declaration_read(const DefinitionReader& reader)
{
    return reader.part == DefinitionPart::field || reader.part == DefinitionPart::closing ||
           reader.part == DefinitionPart::done;
}

enum class ReadExtent { whole, declaration };

const char* read_definition_file(const char* path, const char* name, ReadExtent extent, DefinitionBytes& out)
{
    DefinitionReader reader{};
    start_definition(reader, name, out);
    reader.declaration_only = extent == ReadExtent::declaration;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return kCannotRead;
    // A declaration ends within the first piece unless NAME is long.
    std::size_t size = 0;
    while (reader.part != DefinitionPart::refused && !(reader.declaration_only && declaration_read(reader)) &&
           (size = std::fread(piece_block, 1, sizeof piece_block, file)) > 0)
        read_definition_piece(reader, piece_block, size);
    const bool failed = std::ferror(file) != 0;
    (void)std::fclose(file);  // read only
    if (failed)
        return kCannotRead;
    return finish_definition(reader);
}

}  // namespace

void start_definition(DefinitionReader& reader, const char* name, DefinitionBytes& out)
{
    reader = DefinitionReader{};
    reader.name = name;
    reader.name_at = name;
    reader.out = &out;
    out.size = 0;
    begin(reader, DefinitionPart::opening, kArrayOpening);
}

namespace {

bool is_digit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// The value of a field exactly as mkarray writes it ("  d", " dd" or "ddd",
// no leading zero, at most 255), or a value above 255 for anything else.
unsigned field_value(const char* field)
{
    const auto digit = [](char byte) { return static_cast<unsigned>(byte - '0'); };
    if (field[0] == ' ' && field[1] == ' ' && is_digit(field[2]))
        return digit(field[2]);
    if (field[0] == ' ' && is_digit(field[1]) && field[1] != '0' && is_digit(field[2]))
        return digit(field[1]) * 10 + digit(field[2]);
    if (is_digit(field[0]) && field[0] != '0' && is_digit(field[1]) && is_digit(field[2]))
        return digit(field[0]) * 100 + digit(field[1]) * 10 + digit(field[2]);
    return kLargestValue + 1;
}

}  // namespace

void read_definition_piece(DefinitionReader& reader, const char* bytes, std::size_t size)
{
    // A whole line that another follows: 16 fields with their commas and the line break.
    constexpr std::size_t kLineSize = kValuesPerLine * (kFieldWidth + 1) + text_length(kStoredLineSeparator) - 1;
    std::size_t i = 0;
    while (i < size && reader.part != DefinitionPart::refused &&
           !(reader.declaration_only && declaration_read(reader))) {
        // Most of a definition is whole lines, and in the last one fields with
        // their commas: taken whole when they are exactly that, byte by byte otherwise.
        if (reader.part == DefinitionPart::field && reader.field_characters == 0 &&
            reader.values % kValuesPerLine == 0 && reader.values + kValuesPerLine < reader.count &&
            size - i >= kLineSize) {
            const char* const line = bytes + i;
            unsigned char values[kValuesPerLine];
            constexpr std::size_t kSeparatorSize = text_length(kStoredLineSeparator);
            bool exact = std::memcmp(line + kLineSize - kSeparatorSize, kStoredLineSeparator, kSeparatorSize) == 0;
            for (std::size_t k = 0; k < kValuesPerLine; ++k) {
                const unsigned value = field_value(line + k * (kFieldWidth + 1));
                exact = exact && value <= kLargestValue &&
                        (k == kValuesPerLine - 1 || line[k * (kFieldWidth + 1) + kFieldWidth] == kValueSeparator[0]);
                values[k] = static_cast<unsigned char>(value);
            }
            if (exact) {
                std::memcpy(reader.out->bytes + reader.values, values, kValuesPerLine);
                reader.values += kValuesPerLine;
                i += kLineSize;
                continue;
            }
        }
        if (reader.part == DefinitionPart::field && reader.field_characters == 0 && size - i >= kFieldWidth + 1 &&
            bytes[i + kFieldWidth] == kValueSeparator[0] && reader.values + 1 < reader.count &&
            (reader.values + 1) % kValuesPerLine != 0) {
            const unsigned value = field_value(bytes + i);
            if (value <= kLargestValue) {
                reader.out->bytes[reader.values++] = static_cast<unsigned char>(value);
                i += kFieldWidth + 1;
                continue;
            }
        }
        take_byte(reader, bytes[i++]);
    }
}

const char* finish_definition(const DefinitionReader& reader)
{
    if (reader.part == DefinitionPart::refused)
        return reader.reason;
    if (reader.declaration_only && declaration_read(reader)) {
        reader.out->size = reader.count;
        return nullptr;
    }
    if (reader.part != DefinitionPart::done)
        return kNotMkarrayText;  // the text ends early
    reader.out->size = reader.count;
    return nullptr;
}

const char* read_definition(const char* path, const char* name, DefinitionBytes& out)
{
    return read_definition_file(path, name, ReadExtent::whole, out);
}

const char* read_definition_declaration(const char* path, const char* name, DefinitionBytes& out)
{
    return read_definition_file(path, name, ReadExtent::declaration, out);
}
