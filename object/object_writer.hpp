// Relocatable object files that hold one array as one data symbol, for the
// target a template told: the object says what the build's compiler would
// say of the same definition. Each array takes the section, alignment and
// symbol attributes of its size class in the template, and the template's
// notes and attribute sections.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data_access.hpp"
#include "template_reader.hpp"

// The largest alignment both formats can state (COFF's IMAGE_SCN_ALIGN_8192BYTES).
inline constexpr std::uint32_t kLargestAlignment = 8192;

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

// Where one array goes: its section and symbol, from the template.
struct ArrayPlacement {
    const char* section_name;  // the base; followed by "." and the array's name when named_after_array
    bool named_after_array;
    std::uint32_t section_type;
    std::uint64_t section_flags;
    std::uint32_t alignment;
    std::uint8_t symbol_info;
    std::uint8_t symbol_other;
};

// The section and symbol of the held class whose arrays are the largest not
// larger than the array (section_class_of), and the alignment of the held
// class whose arrays are the smallest not smaller (the largest held beyond
// them): compilers raise an array's alignment with its size, so the
// alignment is never below the one the compiler gives the array itself;
// never below the minimum either.
ArrayPlacement place_array(const ObjectTarget& target, const ArrayObject& array);

bool is_supported_alignment(std::uint64_t alignment);

// The most bytes one array may hold on the target, and the target in words
// for the line that refuses more: C bounds an object by PTRDIFF_MAX (2 GiB
// less a byte on a 32-bit target, wasm32 included), and a format by its
// fields (a COFF section's size and a Mach-O section's file offset have 32
// bits).
struct ArrayLimit {
    std::uint64_t largest;
    const char* target;
};

ArrayLimit array_limit(const ObjectTarget& target);

// Writes the object file at path: one data section with the array's bytes,
// one data symbol of its name and size, the template's copied sections, and
// nothing that depends on the time or the place. nullptr, or a short English
// reason (the file may then be left partly written).
const char* write_object_file(const char* path, const ObjectTarget& target, const ArrayObject& array);

// Each format's writer, one file each, behind write_object_file, which has
// checked the array.
const char* write_elf_object(const char* path, const ObjectTarget& target, const ArrayObject& array);
const char* write_coff_object(const char* path, const ObjectTarget& target, const ArrayObject& array);
const char* write_macho_object(const char* path, const ObjectTarget& target, const ArrayObject& array);
const char* write_wasm_object(const char* path, const ObjectTarget& target, const ArrayObject& array);
