// Relocatable object files that hold one array as one data symbol, for the
// target of a template object the build's own compiler made: ELF or COFF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "object_output.hpp"

enum class ObjectFormat { elf, coff };
enum class AddressSize { bits32, bits64 };

// What an object must share with the build's own objects for the linker to
// take it: read from a template, copied field for field.
struct ObjectTarget {
    ObjectFormat format;
    ByteOrder byte_order;      // COFF: always little-endian
    AddressSize address_size;  // ELF: the class written; COFF: the machine's, not written
    std::uint8_t os_abi;       // ELF e_ident[EI_OSABI]
    std::uint8_t abi_version;  // ELF e_ident[EI_ABIVERSION]
    std::uint16_t machine;     // ELF e_machine, or COFF Machine
    std::uint32_t flags;       // ELF e_flags (the processor's ABI choices); COFF: unused
};

enum class DataAccess { writable, read_only };

// The largest alignment both formats can state (COFF's IMAGE_SCN_ALIGN_8192BYTES).
inline constexpr std::uint32_t kLargestAlignment = 8192;

// The array as the object holds it.
struct ArrayObject {
    const char* name;  // the symbol, any length; on i386 COFF written after a '_'
    const unsigned char* bytes;
    std::size_t size;
    DataAccess access;        // read_only: .rodata (ELF) or .rdata (COFF)
    std::uint32_t alignment;  // a power of two from 1 to kLargestAlignment
};

// Takes the format and target of the object file at template_path.
// nullptr, or a short English reason: unreadable, not a relocatable ELF or
// COFF object of a known machine, a Mach-O object, LLVM bitcode.
const char* read_object_target(const char* template_path, ObjectTarget& target);

// The target of a 64-bit x86 ELF system (Linux and the other System V
// systems): for a caller without a template.
ObjectTarget elf_x86_64_target();

bool is_supported_alignment(std::uint64_t alignment);

// Writes the object file at path: one data section with the array's bytes
// and one global data symbol of its name and size, and nothing that depends
// on the time or the place. nullptr, or a short English reason (the file may
// then be left partly written).
const char* write_object_file(const char* path, const ObjectTarget& target, const ArrayObject& array);

// Each format's half, one file each: the target from a template of that
// format, given its first size bytes in a block of 64 (zero past size), and
// the writer behind write_object_file, which has checked the array.
const char* read_elf_target(const unsigned char* header, std::size_t size, ObjectTarget& target);
const char* read_coff_target(const unsigned char* header, std::size_t size, ObjectTarget& target);
const char* write_elf_object(const char* path, const ObjectTarget& target, const ArrayObject& array);
const char* write_coff_object(const char* path, const ObjectTarget& target, const ArrayObject& array);
