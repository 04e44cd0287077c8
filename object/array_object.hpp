// The array an object holds: its name, access and alignment, and its bytes,
// held in memory or streamed from their source as the object is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "object/byte_writer.hpp"
#include "object/data_access.hpp"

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
