// The record an object format fills: what object_file.cpp's table holds of
// each format, and all a format's file exposes.
#pragma once

#include <cstddef>
#include <cstdio>

#include "object/array_limits.hpp"
#include "object/array_object.hpp"
#include "object/object_target.hpp"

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
