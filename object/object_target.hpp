// The target a template object tells: its format and machine, how the
// compiler placed arrays like mkarray's of every size class, and the
// sections the linker merges across objects; and the names by which a
// reader knows the template's arrays.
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

// The template's placements of arrays of access, by size class.
const TemplatePlacement (&placements_of(const ObjectTarget& target, DataAccess access))[kSizeClassCount];
TemplatePlacement& placement_of(ObjectTarget& target, DataAccess access, std::size_t size_class);

// Takes the name of an array's section (or segment) into placement: less "."
// and the array's name when the section is named after it (-fdata-sections).
// False when what is left does not fit kSectionNameCapacity.
bool take_section_name(TemplatePlacement& placement, const char* name, std::size_t name_size, const char* array_name,
                       std::size_t array_name_size);
