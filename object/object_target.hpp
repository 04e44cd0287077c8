// What every object format shares: the target a template object tells (its
// format and machine, how the compiler placed arrays like mkarray's of every
// size class, the sections the linker merges across objects), the array an
// object holds and where it goes, and the bounds and name helpers the
// readers use. Each format's file reads and writes through these alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "object/byte_writer.hpp"
#include "object/data_access.hpp"

enum class ObjectFormat { elf, coff, macho, wasm };

// The template's arrays: datatools_template_N and datatools_template_const_N,
// each "char NAME[N] = {1};" (const for the second), compiled as C with the
// program's own flags, for N of each size class: every size from 1 to 256,
// then 65536 and 65537. Compilers choose an array's section by comparing its
// size with a threshold (small data up to -G or -msmall-data-limit, large
// data above x86-64's -mlarge-data-threshold): every size up to 256 shows
// each threshold below it exactly, and the two large classes show the
// defaults of GCC (65536) and Clang (65535). Only the powers of two up to
// 256 are required; the other sizes narrow a threshold where a template
// holds them.
inline constexpr std::size_t kSizeClassCount = 258;
inline constexpr const char* kTemplateArrayPrefix = "datatools_template_";
inline constexpr const char* kTemplateConstPrefix = "const_";

// Long enough for every section name a compiler gives data (".data.rel.ro",
// ".rodata.cst16", ".sdata") and for the notes' and attributes' names.
inline constexpr std::size_t kSectionNameCapacity = 64;

// How the compiler placed one of the template's arrays: what the template shows.
struct TemplatePlacement {
    bool found;
    // ELF: the section's name, less "." and the array's own name when the
    // section is named after it (-fdata-sections); COFF: the name before any '$'.
    char section_name[kSectionNameCapacity];
    bool named_after_array;
    std::uint32_t section_type;   // ELF sh_type; COFF: unused
    std::uint64_t section_flags;  // ELF sh_flags, or COFF characteristics, without alignment or grouping;
                                  // WebAssembly: the segment's flags
    std::uint32_t alignment;
    std::uint8_t symbol_info;   // ELF st_info: binding and type; WebAssembly: binding and visibility flags
    std::uint8_t symbol_other;  // ELF st_other: visibility
    // Mach-O: section_name is segment and section ("__DATA,__data"),
    // section_flags the section's type and attributes, symbol_info n_type.
    std::uint16_t symbol_desc;  // Mach-O n_desc
};

// A section of the template that the linker merges or checks across every
// object it links (ELF: .note.gnu.property, .note.GNU-stack, attributes),
// copied as it stands.
inline constexpr std::size_t kCopiedSectionCapacity = 8;
inline constexpr std::size_t kCopiedBytesCapacity = 16384;

struct CopiedSection {
    char name[kSectionNameCapacity];
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t alignment;
    std::uint64_t entry_size;
    std::size_t offset;  // into ObjectTarget::copied_bytes
    std::size_t size;
};

// Mach-O: what the template's header and load commands say of the target.
// The platform command (LC_BUILD_VERSION with its tools, or LC_VERSION_MIN_*)
// is copied as it stands: linkers refuse objects of another platform.
inline constexpr std::size_t kPlatformCommandCapacity = 256;

struct MachOTarget {
    std::uint32_t cpu_type;
    std::uint32_t cpu_subtype;
    std::uint32_t header_flags;  // MH_SUBSECTIONS_VIA_SYMBOLS and the like
    // Two for an object of macOS and Mac Catalyst at once.
    unsigned char platform_commands[kPlatformCommandCapacity];
    std::uint32_t platform_commands_size;
    std::uint32_t platform_command_count;  // 0: the template has none
};

// WebAssembly: what the template's sections say of the target.
struct WasmTarget {
    bool memory64;             // the memory import's limits are 64-bit
    bool has_target_features;  // the target_features section, in copied_bytes after its name
};

// What an object must share with the build's own objects for the linker to
// take it as the compiled definition's equal: read from a template.
struct ObjectTarget {
    ObjectFormat format;
    ByteOrder byte_order;      // COFF: always little-endian
    AddressSize address_size;  // ELF: the class written; COFF: the machine's, not written
    std::uint8_t os_abi;       // ELF e_ident[EI_OSABI]
    std::uint8_t abi_version;  // ELF e_ident[EI_ABIVERSION]
    std::uint16_t machine;     // ELF e_machine, or COFF Machine
    std::uint32_t flags;       // ELF e_flags (the processor's ABI choices); COFF: unused
    // By DataAccess (placements_of), then size class (class_size).
    TemplatePlacement placements[2][kSizeClassCount];
    CopiedSection copied[kCopiedSectionCapacity];  // ELF only
    std::size_t copied_count;
    unsigned char copied_bytes[kCopiedBytesCapacity];
    std::size_t copied_size;
    bool has_features;  // COFF: the absolute symbol @feat.00 and its value
    std::uint32_t features;
    MachOTarget macho;
    WasmTarget wasm;
    bool local_arrays;  // a template array was not a global symbol (static or weak), and so taken for none
};

// The size of a class's arrays, and whether a template must hold them.
std::size_t class_size(std::size_t size_class);
bool is_required_class(std::size_t size_class);

// Of the classes the template holds, the one whose arrays are the largest not
// larger than size (the smallest class for an empty array): a threshold is
// passed at one size, so an array takes the section of this class where the
// next class held takes the same; where the two differ the threshold lies
// between them unseen, and the smaller size's section is the safe one: small
// or near data may be reached the general way, never the other way round.
std::size_t section_class_of(const TemplatePlacement (&placements)[kSizeClassCount], std::size_t size);

// The index of access in ObjectTarget::placements.
inline std::size_t access_index(DataAccess access)
{
    return access == DataAccess::read_only ? 1 : 0;
}

// Which of the template's arrays a symbol name is: true with its access and
// size class, for "datatools_template_" ["const_"] N with N a class's size.
bool template_array_of(const char* name, std::size_t name_size, DataAccess& access, std::size_t& size_class);

// nullptr when every array of the template was found, or the reason.
const char* check_template_arrays(const ObjectTarget& target);

// A NUL-ended name at offset in a string table of table_size bytes, which
// lies within the template; false when the name does not end within it.
bool string_in_table(const unsigned char* table, std::uint64_t table_size, std::uint64_t offset, const char*& name,
                     std::size_t& name_size);

// The length of a name in a fixed field of field_size bytes, NUL-padded when shorter.
std::size_t padded_name_size(const char* field, std::size_t field_size);

// Whether [offset, offset + length) lies within the first extent bytes, without overflow.
inline bool within(std::uint64_t extent, std::uint64_t offset, std::uint64_t length)
{
    return offset <= extent && length <= extent - offset;
}

// Whether name, of name_size bytes, is wanted.
bool is_name(const char* name, std::size_t name_size, const char* wanted);

// The template's placements of arrays of access, by size class.
const TemplatePlacement (&placements_of(const ObjectTarget& target, DataAccess access))[kSizeClassCount];
TemplatePlacement& placement_of(ObjectTarget& target, DataAccess access, std::size_t size_class);

// Takes the name of an array's section (or segment) into placement: less "."
// and the array's name when the section is named after it (-fdata-sections).
// False when what is left does not fit kSectionNameCapacity.
bool take_section_name(TemplatePlacement& placement, const char* name, std::size_t name_size, const char* array_name,
                       std::size_t array_name_size);

// The largest alignment every format can state (COFF's IMAGE_SCN_ALIGN_8192BYTES),
// and its power of two, which Mach-O and WebAssembly write.
inline constexpr std::uint32_t kLargestAlignmentPower = 13;
inline constexpr std::uint32_t kLargestAlignment = std::uint32_t{1} << kLargestAlignmentPower;

// The lines that name the largest alignment, checked against it below.
inline constexpr const char* kAlignedBeyondLargest = "the template's arrays are aligned beyond 8192 bytes";
inline constexpr const char* kAlignedBeyondLargestOrOdd =
    "the template's arrays are aligned beyond 8192 bytes or not to a power of two";
inline constexpr const char* kAlignmentOutOfRange = "the alignment is not a power of two from 1 to 8192";

// Whether text holds value in decimal, not within a longer number.
constexpr bool states_decimal(const char* text, std::uint32_t value)
{
    char digits[11] = {};
    std::size_t count = 0;
    for (; value > 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    for (std::size_t at = 0; text[at] != '\0'; ++at) {
        std::size_t matched = 0;
        while (matched < count && text[at + matched] == digits[count - 1 - matched])
            ++matched;
        if (matched < count)
            continue;
        const bool digit_before = at > 0 && text[at - 1] >= '0' && text[at - 1] <= '9';
        const bool digit_after = text[at + count] >= '0' && text[at + count] <= '9';
        if (!digit_before && !digit_after)
            return true;
    }
    return false;
}
static_assert(states_decimal(kAlignedBeyondLargest, kLargestAlignment));
static_assert(states_decimal(kAlignedBeyondLargestOrOdd, kLargestAlignment));
static_assert(states_decimal(kAlignmentOutOfRange, kLargestAlignment));
static_assert(!states_decimal("from 1 to 81920", kLargestAlignment));

bool is_supported_alignment(std::uint64_t alignment);

// The power of two that alignment is, which is supported.
std::uint32_t log2_of(std::uint32_t alignment);

// Where the bytes of an array too large to hold in memory come from: each
// call puts the next ones in block, at most capacity, and gives their
// number; 0 when none are left or they cannot be had.
struct ArraySource {
    std::size_t (*next)(void* context, unsigned char* block, std::size_t capacity);
    void* context;
};

// The array as the object holds it.
struct ArrayObject {
    const char* name;  // the symbol, any length; on i386 COFF written after a '_'
    const unsigned char* bytes;
    std::size_t size;
    DataAccess access;                    // read_only: the section of the template's const arrays
    std::uint32_t minimum_alignment;      // a power of two from 1 to kLargestAlignment (--align)
    const ArraySource* source = nullptr;  // where the bytes come from when bytes is nullptr
};

// Writes the array's bytes, from memory or pulled from its source piece by
// piece; a source that gives fewer than size bytes fails the writing.
void put_array_bytes(ByteWriter& output, const ArrayObject& array);

// Where one array goes: its section and symbol, from the template's placements.
struct ArrayPlacement {
    const char* section_name;  // the base; followed by "." and the array's name when named_after_array
    bool named_after_array;
    std::uint32_t section_type;
    std::uint64_t section_flags;
    std::uint32_t alignment;
    std::uint8_t symbol_info;
    std::uint8_t symbol_other;
    std::uint16_t symbol_desc;
};

// The section and symbol of the held class whose arrays are the largest not
// larger than the array (section_class_of), and the alignment of the held
// class whose arrays are the smallest not smaller (the largest held beyond
// them): compilers raise an array's alignment with its size, so the
// alignment is never below the one the compiler gives the array itself;
// never below the minimum either.
ArrayPlacement place_array(const ObjectTarget& target, const ArrayObject& array);

// The most bytes one array may hold on the target, and the target in words
// for the line that refuses more: C bounds an object by PTRDIFF_MAX (2 GiB
// less a byte on a 32-bit target, wasm32 included), and a format by its
// fields (a COFF section's size and a Mach-O section's file offset have 32
// bits).
struct ArrayLimit {
    std::uint64_t largest;
    const char* target;
};

inline constexpr std::uint64_t k32BitLargestArray = (std::uint64_t{1} << 31) - 1;
inline constexpr std::uint64_t k64BitLargestArray = (std::uint64_t{1} << 63) - 1;

// One object format: the magic numbers that begin its files (none when
// another field tells it), the reader of a template's target, the writer of
// an array's object, which takes a checked array, and the largest array.
struct ObjectFormatCodec {
    ObjectFormat format;
    const unsigned char (*magics)[4];
    std::size_t magic_count;
    const char* (*read)(const unsigned char* bytes, std::size_t size, ObjectTarget& target);
    const char* (*write)(std::FILE* file, const ObjectTarget& target, const ArrayObject& array);
    ArrayLimit (*limit)(const ObjectTarget& target);
};
