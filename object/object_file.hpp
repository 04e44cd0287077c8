// Template objects read and array objects written, whatever the format: the
// format is told from the template's first bytes, and its own file reads the
// template and writes the object. A static library's first object serves as
// a template too.
#pragma once

#include <cstddef>
#include <cstdio>

#include "object/array_limits.hpp"
#include "object/array_object.hpp"
#include "object/object_target.hpp"

// The largest template read: far above any object of 18 small arrays, debug
// information included.
inline constexpr std::size_t kLargestTemplateMiB = 16;
inline constexpr std::size_t kLargestTemplate = kLargestTemplateMiB << 20;

// Reads the file at template_path, which must be a regular file (mapped
// where the system can, until the next read): bytes and size are then its
// contents. nullptr, or a short English reason: not a regular file,
// unreadable, larger than kLargestTemplate.
const char* read_template_file(const char* template_path, const unsigned char*& bytes, std::size_t& size);

// The one target a program reads a template into, held here beside the
// template's bytes: a record too large for a stack, which the step, its
// --describe-template and the template reader's fuzz target each need once.
ObjectTarget& held_target();

// Takes the format and target of the template object at template_path, which
// must be a regular file: an object, or a static library whose first object
// is read. nullptr, or a short English reason: unreadable, not
// a regular file, not a relocatable object of a known format and machine, a
// universal Mach-O file, LLVM bitcode, a malformed object, one without the
// template's arrays.
const char* read_object_target(const char* template_path, ObjectTarget& target);

// The same from the template's bytes; every offset in them is checked
// against size before it is followed.
const char* read_template(const unsigned char* bytes, std::size_t size, ObjectTarget& target);

ArrayLimit array_limit(const ObjectTarget& target);

// Writes the object file into file, open for binary writing at its start:
// one data section with the array's bytes, one data symbol of its name and
// size, the template's copied sections, and nothing that depends on the time
// or the place. nullptr, or a short English reason (the file may then hold
// part of it). The caller closes the file.
const char* write_object(std::FILE* file, const ObjectTarget& target, const ArrayObject& array);

// The same into a file made at path, for callers with no step around them.
const char* write_object_file(const char* path, const ObjectTarget& target, const ArrayObject& array);
