// Reading back the array definition mkarray wrote: exactly its text and
// nothing looser, into the bytes it holds.
#pragma once

#include <cstddef>

#include "frame/input_limit.hpp"

// mkarray reads at most this many bytes, so no definition of its holds more.
inline constexpr auto kLargestDefinition = static_cast<std::size_t>(kLargestInput);
inline constexpr std::size_t kDefinitionCapacity = kLargestDefinition + 1;

// The caller's block for the bytes: static in datatools-run, never the heap.
struct DefinitionBytes {
    std::size_t size;
    unsigned char bytes[kDefinitionCapacity];
};

// Where the reading stands in the text "char NAME[N]={...};" CR LF.
enum class DefinitionPart {
    opening,    // "char "
    name,       // NAME, each line feed in it written as CR LF
    bracket,    // "["
    count,      // N in decimal, no leading zero
    braces,     // "]={"
    field,      // a value: three characters, right-aligned, space-filled
    separator,  // "," or, before every sixteenth value, "," CR LF TAB
    closing,    // "};" CR LF
    done,
    refused,
};

// The state of reading one definition piece by piece, so that a text of
// any length (and a NAME of any length) passes through a fixed block.
struct DefinitionReader {
    const char* name;
    DefinitionBytes* out;
    DefinitionPart part;
    const char* literal;  // the rest of the fixed text the part expects
    const char* name_at;
    bool line_feed_next;  // the CR of a line feed in NAME is matched, its LF not yet
    std::size_t count;
    std::size_t count_digits;
    std::size_t values;  // values read so far
    unsigned field_value;
    std::size_t field_characters;
    bool field_has_digit;
    const char* reason;     // why the text was refused
    bool declaration_only;  // stops after "char NAME[N]={": the size alone is wanted
};

void start_definition(DefinitionReader& reader, const char* name, DefinitionBytes& out);

// Takes the next piece of the text; anything after a refusal is ignored.
void read_definition_piece(DefinitionReader& reader, const char* bytes, std::size_t size);

// nullptr when the text was exactly mkarray's definition of NAME (out then
// holds its bytes and their number), otherwise a short English reason.
const char* finish_definition(const DefinitionReader& reader);

// Reads the definition in the file at path, streamed through a fixed block.
// nullptr, or "cannot read the definition", "the definition names another
// array" or "the definition is not mkarray's text".
const char* read_definition(const char* path, const char* name, DefinitionBytes& out);

// The same reading, strict alike, that stops after "char NAME[N]={": out.size
// is then N, its bytes are not read. For the declaration alone, which needs
// the size: a few bytes read instead of the whole text.
const char* read_definition_declaration(const char* path, const char* name, DefinitionBytes& out);
