// Reading an ar archive (a static library) far enough to find its first object.
#include "object/static_library.hpp"

#include <cstring>

#include "object/bounded_reads.hpp"

namespace {

// An ar archive (a static library): its members, each after a 60-byte
// header that gives its name (16 bytes) and its size in decimal (10 bytes
// at 48), on even offsets.
constexpr unsigned char kArchiveMagic[] = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
constexpr std::size_t kMemberHeaderSize = 60;

// The decimal number in a blank-padded field; false when it holds anything else.
bool field_number(const unsigned char* field, std::size_t field_size, std::size_t& value)
{
    value = 0;
    std::size_t at = 0;
    for (; at < field_size && field[at] >= '0' && field[at] <= '9'; ++at)
        value = value * 10 + static_cast<std::size_t>(field[at] - '0');
    for (std::size_t rest = at; rest < field_size; ++rest) {
        if (field[rest] != ' ')
            return false;
    }
    return at > 0;
}

}  // namespace

bool is_static_library(const unsigned char* bytes, std::size_t size)
{
    return size >= sizeof kArchiveMagic && std::memcmp(bytes, kArchiveMagic, sizeof kArchiveMagic) == 0;
}

// The first object of a static library, as try_compile leaves the one
// object it compiles: the members that index the library or hold long names
// come first and are passed over (GNU's and Microsoft's "/", "//",
// "/SYM64/", "/<ECSYMBOLS>/"; BSD's "__.SYMDEF", whose name may be long), and
// a BSD long name ("#1/N") opens its member's data. nullptr, or why there is none.
const char* first_archive_member(const unsigned char* bytes, std::size_t size, const unsigned char*& member,
                                 std::size_t& member_size)
{
    std::size_t offset = sizeof kArchiveMagic;
    while (within(size, offset, kMemberHeaderSize)) {
        const unsigned char* const header = bytes + offset;
        std::size_t data_size = 0;
        if (!field_number(header + 48, 10, data_size) || !within(size, offset + kMemberHeaderSize, data_size))
            return "the static library has a malformed member header";
        const unsigned char* data = header + kMemberHeaderSize;
        offset += kMemberHeaderSize + data_size + (data_size & 1U);
        const bool index =
            (header[0] == '/' && (header[1] == ' ' || header[1] == '/' || header[1] < '0' || header[1] > '9')) ||
            begins_with(header, kMemberHeaderSize, "__.SYMDEF");
        if (index)
            continue;
        std::size_t name_size = 0;
        if (begins_with(header, kMemberHeaderSize, "#1/")) {
            if (!field_number(header + 3, 13, name_size) || name_size > data_size)
                return "the static library has a malformed member header";
            if (begins_with(data, name_size, "__.SYMDEF"))
                continue;
        }
        member = data + name_size;
        member_size = data_size - name_size;
        return nullptr;
    }
    return "the static library holds no object";
}
