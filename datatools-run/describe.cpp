// datatools-run --describe-template: the template read as the object step
// reads it, so that a build system's probe and the step never disagree on
// which compilers the object route serves.
#include "datatools-run/describe.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "datatools-run/step.hpp"
#include "object/object_file.hpp"

namespace {

ObjectTarget target;

// An ar archive (a static library): its members, each after a 60-byte
// header that gives its name (16 bytes) and its size in decimal (10 bytes
// at 48), on even offsets.
constexpr unsigned char kArchiveMagic[] = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
constexpr std::size_t kMemberHeaderSize = 60;

bool begins_with(const unsigned char* bytes, std::size_t size, const char* text)
{
    const std::size_t text_size = std::strlen(text);
    return size >= text_size && std::memcmp(bytes, text, text_size) == 0;
}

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

// Reads the template at template_path into target: an object, or the first
// object of a static library. The reasons are read_object_target's.
const char* read_described_template(const char* template_path)
{
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (const char* reason = read_template_file(template_path, bytes, size))
        return reason;
    if (size < sizeof kArchiveMagic || std::memcmp(bytes, kArchiveMagic, sizeof kArchiveMagic) != 0)
        return read_template(bytes, size, target);
    const unsigned char* member = nullptr;
    std::size_t member_size = 0;
    if (const char* reason = first_archive_member(bytes, size, member, member_size); reason != nullptr)
        return reason;
    return read_template(member, member_size, target);
}

struct MachineName {
    ObjectFormat format;
    std::uint32_t machine;
    const char* name;
};

// The machines a build is likeliest to name; any other is given by number.
constexpr MachineName kMachineNames[] = {
    {ObjectFormat::elf, 3, "i386"},
    {ObjectFormat::elf, 8, "MIPS"},
    {ObjectFormat::elf, 20, "PowerPC"},
    {ObjectFormat::elf, 21, "PowerPC64"},
    {ObjectFormat::elf, 22, "S390"},
    {ObjectFormat::elf, 40, "ARM"},
    {ObjectFormat::elf, 62, "x86-64"},
    {ObjectFormat::elf, 183, "AArch64"},
    {ObjectFormat::elf, 243, "RISC-V"},
    {ObjectFormat::elf, 258, "LoongArch"},
    {ObjectFormat::coff, 0x14C, "i386"},
    {ObjectFormat::coff, 0x1C4, "ARMNT"},
    {ObjectFormat::coff, 0x8664, "x86-64"},
    {ObjectFormat::coff, 0xAA64, "ARM64"},
    {ObjectFormat::macho, 7, "i386"},
    {ObjectFormat::macho, 12, "arm"},
    {ObjectFormat::macho, 0x01000007, "x86_64"},
    {ObjectFormat::macho, 0x0100000C, "arm64"},
    {ObjectFormat::macho, 0x0200000C, "arm64_32"},
};

const char* format_name(ObjectFormat format)
{
    switch (format) {
    case ObjectFormat::elf:
        return "ELF";
    case ObjectFormat::coff:
        return "COFF";
    case ObjectFormat::macho:
        return "Mach-O";
    case ObjectFormat::wasm:
        return "WebAssembly";
    }
    return "unknown";
}

void print_machine(const ObjectTarget& read)
{
    if (read.format == ObjectFormat::wasm) {
        (void)std::fputs(read.wasm.memory64 ? "wasm64" : "wasm32", stdout);
        return;
    }
    const std::uint32_t machine = read.format == ObjectFormat::macho ? read.macho.cpu_type : read.machine;
    for (const MachineName& known : kMachineNames) {
        if (known.format == read.format && known.machine == machine) {
            (void)std::fputs(known.name, stdout);
            return;
        }
    }
    (void)std::printf("machine 0x%X", static_cast<unsigned>(machine));
}

}  // namespace

int describe_template(const char* template_path)
{
    if (const char* reason = read_described_template(template_path); reason != nullptr) {
        (void)std::fprintf(stderr, "datatools-run: %s: '%s'\n", reason, template_path);
        return step_status::failure;
    }
    (void)std::fputs(format_name(target.format), stdout);
    (void)std::fputs(" ", stdout);
    print_machine(target);
    (void)std::fputs("\n", stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? step_status::success : step_status::failure;
}
