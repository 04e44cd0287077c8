// The template object the build's own compiler made, read: its format and
// machine, how the compiler placed arrays like mkarray's of every size class,
// and the notes and attribute sections the linker merges across objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_writer.hpp"
#include "data_access.hpp"

enum class ObjectFormat { elf, coff, macho, wasm };

// The template's arrays: datatools_template_N and datatools_template_const_N,
// each "char NAME[N] = {1};" (const for the second), compiled as C with the
// program's own flags, for N of each size class: every size from 1 to 256,
// then 65536 and 65537. Compilers choose an array's section by comparing its
// size with a threshold (small data up to -G or -msmall-data-limit, large
// data above x86-64's -mlarge-data-threshold): every size up to 256 shows
// each threshold below it exactly, and the two large classes show the
// defaults of GCC (65536) and Clang (65535). Only the powers of two up to
// 256 are required, the classes of the template's first form.
inline constexpr std::size_t kSizeClassCount = 258;
inline constexpr const char* kTemplateArrayPrefix = "datatools_template_";
inline constexpr const char* kTemplateConstPrefix = "const_";

// Long enough for every section name a compiler gives data (".data.rel.ro",
// ".rodata.cst16", ".sdata") and for the notes' and attributes' names.
inline constexpr std::size_t kSectionNameCapacity = 64;

// How the compiler placed one of the template's arrays.
struct ProbePlacement {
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
    // By DataAccess, then size class (1 << index bytes).
    ProbePlacement placements[2][kSizeClassCount];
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

// The largest template read: far above any object of 18 small arrays, debug
// information included.
inline constexpr std::size_t kLargestTemplate = std::size_t{16} << 20;

// Takes the format and target of the template object at template_path, which
// must be a regular file. nullptr, or a short English reason: unreadable, not
// a regular file, not a relocatable ELF, COFF, Mach-O or WebAssembly object
// of a known machine, a universal Mach-O file, LLVM bitcode, a malformed
// object, one without the template's arrays.
const char* read_object_target(const char* template_path, ObjectTarget& target);

// The same from the template's bytes; every offset in them is checked
// against size before it is followed.
const char* read_template(const unsigned char* bytes, std::size_t size, ObjectTarget& target);

// Each format's reader, one file each: the target from a template of that format.
const char* read_elf_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target);
const char* read_coff_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target);
const char* read_macho_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target);
const char* read_wasm_target(const unsigned char* bytes, std::size_t size, ObjectTarget& target);

// The size of a class's arrays, and whether a template must hold them.
std::size_t class_size(std::size_t size_class);
bool is_required_class(std::size_t size_class);

// Of the classes the template holds, the one whose arrays are the largest not
// larger than size (the smallest class for an empty array): a threshold is
// passed at one size, so an array takes the section of this class where the
// next class held takes the same; where the two differ the threshold lies
// between them unseen, and the smaller size's section is the safe one: small
// or near data may be reached the general way, never the other way round.
std::size_t section_class_of(const ProbePlacement (&placements)[kSizeClassCount], std::size_t size);

// Shared by the two readers.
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
