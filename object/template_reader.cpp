// The kind of a template object told from its first bytes, and what its
// arrays say of where the compiler places an array of each size class.
#include "template_reader.hpp"

#include <cstring>

#include "files.hpp"

namespace {

// The template's bytes: static, as every block of datatools-run is.
unsigned char template_block[kLargestTemplate];

bool begins_with(const unsigned char* bytes, std::size_t size, const unsigned char* magic, std::size_t magic_size)
{
    // The size is compared first, so memcmp does not read past the end of a short template.
    return size >= magic_size && std::memcmp(bytes, magic, magic_size) == 0;
}

bool begins_with_text(const char* text, std::size_t size, const char* prefix)
{
    const std::size_t prefix_size = std::strlen(prefix);
    return size >= prefix_size && std::memcmp(text, prefix, prefix_size) == 0;
}

}  // namespace

namespace {

// The classes above 256 bytes, in the order of their indexes after 256.
constexpr std::size_t kSmallClassCount = 256;
// Sizes must ascend: section_class_of stops at the first class larger than the array, and would
// miss a smaller one behind it.
constexpr std::size_t kLargeClassSizes[kSizeClassCount - kSmallClassCount] = {65536, 65537};

}  // namespace

std::size_t class_size(std::size_t size_class)
{
    // Index 0 is 1 byte, 255 is 256, 256 is 65536 and 257 is 65537. An index of kSizeClassCount or
    // more would read past the table.
    return size_class < kSmallClassCount ? size_class + 1 : kLargeClassSizes[size_class - kSmallClassCount];
}

bool is_required_class(std::size_t size_class)
{
    const std::size_t size = class_size(size_class);
    // The first test leaves out 65536, which is a power of two as well but may be missing from a
    // template.
    return size <= kSmallClassCount && (size & (size - 1)) == 0;
}

std::size_t section_class_of(const ProbePlacement (&placements)[kSizeClassCount], std::size_t size)
{
    // Class 0 is taken without a look at found, since a template must hold it. An empty array ends
    // here too: the loop starts at the 2-byte class, already larger than 0.
    std::size_t chosen = 0;
    // Classes not held are stepped over, so the last one found stays chosen: with just the powers
    // of two held, 100 bytes give the 64-byte class.
    for (std::size_t size_class = 1; size_class < kSizeClassCount && class_size(size_class) <= size; ++size_class) {
        if (placements[size_class].found)
            chosen = size_class;
    }
    return chosen;
}

// access and size_class may be changed even when the result is false, so their values count only
// after true.
bool template_array_of(const char* name, std::size_t name_size, DataAccess& access, std::size_t& size_class)
{
    if (!begins_with_text(name, name_size, kTemplateArrayPrefix))
        return false;
    std::size_t at = std::strlen(kTemplateArrayPrefix);
    access = DataAccess::writable;
    // The const prefix is looked for only after the common one; a name without it stays writable
    // and must go straight on with the digits.
    if (begins_with_text(name + at, name_size - at, kTemplateConstPrefix)) {
        access = DataAccess::read_only;
        at += std::strlen(kTemplateConstPrefix);
    }
    // The size in decimal, with no leading zero: one of the classes.
    if (at == name_size || name[at] == '0' || name_size - at > 5)
        return false;
    std::size_t size = 0;
    for (; at < name_size; ++at) {
        if (name[at] < '0' || name[at] > '9')
            return false;
        // At most five digits come this far, so the value stays at or below 99999 and cannot
        // overflow.
        size = size * 10 + static_cast<std::size_t>(name[at] - '0');
    }
    // The first digit is not 0, so size is at least 1 and size - 1 does not wrap: "256" gives
    // class 255.
    if (size <= kSmallClassCount) {
        size_class = size - 1;
        return true;
    }
    // The result itself is the counter, so it holds the matching class on return: "65537" gives
    // 257, while "300" matches none.
    for (size_class = kSmallClassCount; size_class < kSizeClassCount; ++size_class) {
        if (class_size(size_class) == size)
            return true;
    }
    return false;
}

bool string_in_table(const unsigned char* table, std::uint64_t table_size, std::uint64_t offset, const char*& name,
                     std::size_t& name_size)
{
    // An offset equal to table_size is refused too, so at least one byte is left to search and the
    // subtraction below cannot wrap.
    if (offset >= table_size)
        return false;
    name = reinterpret_cast<const char*>(table + offset);
    const void* end = std::memchr(name, '\0', static_cast<std::size_t>(table_size - offset));
    if (end == nullptr)
        return false;
    name_size = static_cast<std::size_t>(static_cast<const char*>(end) - name);
    return true;
}

std::size_t padded_name_size(const char* field, std::size_t field_size)
{
    const void* end = std::memchr(field, '\0', field_size);
    // A name that fills its field has no NUL, so the whole field is its length; the name must not
    // be handled as a C string.
    return end == nullptr ? field_size : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

const char* check_template_arrays(const ObjectTarget& target)
{
    for (const ProbePlacement(&placements)[kSizeClassCount] : target.placements) {
        for (std::size_t size_class = 0; size_class < kSizeClassCount; ++size_class) {
            const ProbePlacement& placement = placements[size_class];
            // A missing class that is not required passes; section_class_of and the writer's
            // choice of alignment step over it.
            if (placement.found || !is_required_class(size_class))
                continue;
            // Asked first, because arrays that are present but not global are left unfound as
            // well, and the other message would send the user after the wrong cause.
            if (target.local_arrays)
                return "the template's arrays are not global symbols (static or weak), which no other object can "
                       "take for its own: compile the template source as it is";
            return "the template lacks the arrays datatools_template_N and datatools_template_const_N of "
                   "N = 1, 2, 4 ... 256 bytes: compile it from the template source in datatools-run(1)";
        }
    }
    return nullptr;
}

const char* read_template(const unsigned char* bytes, std::size_t size, ObjectTarget& target)
{
    // Clears what an earlier template left. The readers set only what they find, so found,
    // copied_size and the other flags must start at zero.
    target = ObjectTarget{};
    static const unsigned char kElfMagic[] = {0x7F, 'E', 'L', 'F'};
    if (begins_with(bytes, size, kElfMagic, sizeof kElfMagic))
        return read_elf_target(bytes, size, target);
    // Mach-O in either byte order and width.
    static const unsigned char kMachOMagics[][4] = {
        {0xFE, 0xED, 0xFA, 0xCE}, {0xFE, 0xED, 0xFA, 0xCF}, {0xCE, 0xFA, 0xED, 0xFE}, {0xCF, 0xFA, 0xED, 0xFE}};
    for (const auto& magic : kMachOMagics) {
        if (begins_with(bytes, size, magic, sizeof magic))
            return read_macho_target(bytes, size, target);
    }
    static const unsigned char kUniversalMagic[] = {0xCA, 0xFE, 0xBA, 0xBE};
    if (begins_with(bytes, size, kUniversalMagic, sizeof kUniversalMagic))
        return "the template is a universal Mach-O file of several architectures; compile it for one";
    static const unsigned char kWasmMagic[] = {0x00, 'a', 's', 'm'};
    if (begins_with(bytes, size, kWasmMagic, sizeof kWasmMagic))
        return read_wasm_target(bytes, size, target);
    // What clang's -flto gives instead of an object: bare or wrapped bitcode.
    static const unsigned char kBitcode[] = {'B', 'C', 0xC0, 0xDE};
    static const unsigned char kBitcodeWrapper[] = {0xDE, 0xC0, 0x17, 0x0B};
    // Tested before the COFF reader, which is given whatever no magic number claims, an empty
    // template included.
    if (begins_with(bytes, size, kBitcode, sizeof kBitcode) ||
        begins_with(bytes, size, kBitcodeWrapper, sizeof kBitcodeWrapper))
        return "the template is LLVM bitcode (compiled with -flto?), not an object file";
    // COFF has no magic number: the machine field tells.
    return read_coff_target(bytes, size, target);
}

const char* read_object_target(const char* template_path, ObjectTarget& target)
{
    std::size_t size = 0;
    // Only a complete read goes on to read_template; the other outcomes return their reason with
    // target untouched.
    switch (read_regular_file(template_path, template_block, sizeof template_block, size)) {
    case WholeRead::done:
        break;
    case WholeRead::not_regular:
        return "the template is not a regular file";
    case WholeRead::cannot_read:
        return "cannot read the template object";
    case WholeRead::too_large:
        return "the template is larger than 16 MiB, far more than any template object";
    }
    return read_template(template_block, size, target);
}
