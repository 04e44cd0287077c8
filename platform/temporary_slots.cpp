// What every system's temporaries share: the table of pending names that an
// interrupt's handler removes, and the names made beside an output.
#include "platform/temporary_slots.hpp"

#include <cstdint>
#include <cstring>

#include "platform/paths.hpp"
#include "platform/text_buffer.hpp"

char pending_temporaries[kTemporaryCount][kTemporaryNameCapacity];

std::size_t pending_slot(const char* name)
{
    for (std::size_t slot = 0; slot < kTemporaryCount; ++slot) {
        if (std::strcmp(pending_temporaries[slot], name) == 0)
            return slot;
    }
    return kTemporaryCount;
}

namespace {

// The longest output name that a temporary's name repeats whole: with its
// dot and suffix it stays within the 255 bytes a name may have.
constexpr std::size_t kLongestRepeatedName = 200;

// FNV-1a: a longer name is told apart by this number of it instead.
std::uint64_t name_number(const char* name)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char* at = name; *at != '\0'; ++at)
        hash = (hash ^ static_cast<unsigned char>(*at)) * 1099511628211ULL;
    return hash;
}

}  // namespace

void add_pending(const char* name)
{
    const std::size_t slot = pending_slot("");
    if (slot < kTemporaryCount)
        std::memcpy(pending_temporaries[slot], name, std::strlen(name) + 1);
}

void remove_pending(const char* name)
{
    const std::size_t slot = pending_slot(name);
    if (slot < kTemporaryCount)
        pending_temporaries[slot][0] = '\0';
}

bool name_beside(const char* path, const char* suffix, char (&name)[kTemporaryNameCapacity])
{
    const std::size_t folder_size = folder_part_size(path);
    const char* const base = path + folder_size;
    TextBuffer text = text_buffer(name, sizeof name);
    append_bytes(text, path, folder_size);
    append_byte(text, '.');
    if (std::strlen(base) <= kLongestRepeatedName) {
        append_text(text, base);
    } else {
        static const char kDigits[] = "0123456789abcdef";
        const std::uint64_t number = name_number(base);
        for (int shift = 60; shift >= 0; shift -= 4)
            append_byte(text, kDigits[(number >> shift) & 0xF]);
    }
    append_text(text, suffix);
    if (terminate_text(text))
        return true;
    name[0] = '\0';
    return false;
}
