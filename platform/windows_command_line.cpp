// The Windows command line that gives a program back its arguments exactly:
// portable text work, built and tested on every system.
#include "platform/windows_command_line.hpp"

#include <cstring>

namespace {

// The bytes of the character at 'at': a lead byte and the byte after it are
// one character, whatever that byte looks like; 0 for a lead byte that ends
// the text, whose second byte would be the next one on the line.
std::size_t character_size(const char* at, LeadByteTest is_lead_byte)
{
    if (!is_lead_byte(static_cast<unsigned char>(*at)))
        return 1;
    return at[1] != '\0' ? 2 : 0;
}

bool append_argument(TextBuffer& text, const char* word, LeadByteTest is_lead_byte)
{
    bool plain = word[0] != '\0';
    for (const char* at = word; *at != '\0';) {
        const std::size_t size = character_size(at, is_lead_byte);
        if (size == 0)
            return false;
        if (size == 1 && std::strchr(" \t\n\v\"", *at) != nullptr)
            plain = false;
        at += size;
    }
    // A word without blanks or quotes goes as it stands: its backslashes are literal.
    if (plain) {
        append_text(text, word);
        return true;
    }
    append_byte(text, '"');
    std::size_t backslashes = 0;
    for (const char* at = word;;) {
        if (*at == '\\') {
            ++backslashes;
            ++at;
            continue;
        }
        // Backslashes count double before a quote, the closing one included.
        const std::size_t doubled = *at == '"' || *at == '\0' ? 2 * backslashes : backslashes;
        for (std::size_t i = 0; i < doubled; ++i)
            append_byte(text, '\\');
        backslashes = 0;
        if (*at == '\0')
            break;
        if (*at == '"')
            append_byte(text, '\\');
        const std::size_t size = character_size(at, is_lead_byte);
        append_bytes(text, at, size);
        at += size;
    }
    append_byte(text, '"');
    return true;
}

}  // namespace

// The Windows side's command line, in a file every platform builds so that
// its tests run on any system.
bool compose_windows_command_line(TextBuffer& text, char* const* arguments, LeadByteTest is_lead_byte)
{
    // The program's own entry runs to the next quote: a path holds none, so
    // quoting it whole is enough.
    append_byte(text, '"');
    for (const char* at = arguments[0]; *at != '\0';) {
        const std::size_t size = character_size(at, is_lead_byte);
        if (size == 0 || *at == '"')
            return false;
        append_bytes(text, at, size);
        at += size;
    }
    append_byte(text, '"');
    for (char* const* argument = arguments + 1; *argument != nullptr; ++argument) {
        append_byte(text, ' ');
        if (!append_argument(text, *argument, is_lead_byte))
            return false;
    }
    return true;
}
