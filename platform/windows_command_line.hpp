// The Windows command line that the C runtime splits back into exactly the
// arguments given: plain text work, kept apart from the Windows process code
// so that it is built and tried on every system.
#pragma once

#include "platform/text_buffer.hpp"

// Whether a byte opens a two-byte character of the code page, whose second
// byte may be 0x5C, which is then no backslash.
using LeadByteTest = bool (*)(unsigned char byte);

// Code page 932 (Shift_JIS): lead bytes 0x81-0x9F and 0xE0-0xFC.
inline bool is_code_page_932_lead_byte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The Windows command line whose splitting by the C runtime, under the code
// page whose lead bytes is_lead_byte tells, gives back arguments exactly
// (arguments[0], the program, quoted as a path). False when no command line
// can carry them: a quote in the program, or an argument that ends in a
// lead byte, which would take the next byte of the line as its second.
bool compose_windows_command_line(TextBuffer& text, char* const* arguments, LeadByteTest is_lead_byte);
