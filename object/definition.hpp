// Reading back the array definition mkarray wrote: exactly its text and
// nothing looser, into the bytes it holds.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kDefinitionCapacity = 65536;
// mkarray reads at most this many bytes, so no definition of its holds more.
inline constexpr std::size_t kLargestDefinition = 65535;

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
    // The largest N taken: mkarray's limit, or the size of an input the step
    // writes by pieces, whose bytes then pass through out as through a window.
    std::uint64_t largest;
    std::size_t window_start;  // the value that out->bytes[0] holds: 0 unless streamed
};

void start_definition(DefinitionReader& reader, const char* name, DefinitionBytes& out);

// The same for a definition of up to largest values read as a stream: the
// caller takes the values from out after each piece and then moves the
// window on with next_window, so that out never holds more than one piece's.
void start_streamed_definition(DefinitionReader& reader, const char* name, std::uint64_t largest,
                               DefinitionBytes& out);

// The values read since the window last moved, from out->bytes[0].
inline std::size_t window_values(const DefinitionReader& reader)
{
    return reader.values - reader.window_start;
}

inline void next_window(DefinitionReader& reader)
{
    reader.window_start = reader.values;
}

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
