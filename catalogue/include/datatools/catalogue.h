/* Reads a catalogue, a folder of files embedded as one array: a file found
   by name, the number of files, and each file in name order. C99 and C++,
   header-only, no allocation, nothing beyond the C library's <stddef.h>,
   <stdint.h> and <string.h>. The layout is documented in docs/catalogue.md. */
#ifndef DATATOOLS_CATALOGUE_H
#define DATATOOLS_CATALOGUE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* The layout's constants: a catalogue begins with these 8 bytes and this version. */
#define DATATOOLS_CATALOGUE_MAGIC "DTCATALG"
#define DATATOOLS_CATALOGUE_MAGIC_SIZE 8
#define DATATOOLS_CATALOGUE_VERSION 1
#define DATATOOLS_CATALOGUE_HEADER_SIZE 64
#define DATATOOLS_CATALOGUE_ENTRY_SIZE 32
#define DATATOOLS_CATALOGUE_LOOKUP_SIZE 16
#define DATATOOLS_CATALOGUE_SHA256_SIZE 32

/* The header's fields, by their offsets; all little-endian. */
#define DATATOOLS_CATALOGUE_AT_VERSION 8
#define DATATOOLS_CATALOGUE_AT_ALIGNMENT 12
#define DATATOOLS_CATALOGUE_AT_COUNT 16
#define DATATOOLS_CATALOGUE_AT_SIZE 24
#define DATATOOLS_CATALOGUE_AT_ENTRIES 32
#define DATATOOLS_CATALOGUE_AT_NAMES 40
#define DATATOOLS_CATALOGUE_AT_HASHES 48
#define DATATOOLS_CATALOGUE_AT_LOOKUP 56

/* An entry's fields, by their offsets within it. */
#define DATATOOLS_CATALOGUE_ENTRY_NAME 0
#define DATATOOLS_CATALOGUE_ENTRY_NAME_SIZE 8
#define DATATOOLS_CATALOGUE_ENTRY_DATA 16
#define DATATOOLS_CATALOGUE_ENTRY_DATA_SIZE 24

/* A lookup record's fields: a name's hash, and its entry's index. */
#define DATATOOLS_CATALOGUE_LOOKUP_HASH 0
#define DATATOOLS_CATALOGUE_LOOKUP_INDEX 8

/* C++ takes one definition for the whole program; C one per file. */
#ifdef __cplusplus
#define DATATOOLS_CATALOGUE_FUNCTION inline
#else
#define DATATOOLS_CATALOGUE_FUNCTION static inline
#endif

typedef struct datatools_file {
    const char *name;            /* NUL-terminated */
    const unsigned char *data;   /* size bytes, then one 0 byte */
    size_t size;
    const unsigned char *sha256; /* 32 bytes */
} datatools_file;

/* A field read byte by byte, so that neither the host's byte order nor its
   alignment rules matter; compilers make it one load where they can. */
DATATOOLS_CATALOGUE_FUNCTION uint64_t datatools_catalogue_u64(const unsigned char *at)
{
    return (uint64_t)at[0] | (uint64_t)at[1] << 8 | (uint64_t)at[2] << 16 | (uint64_t)at[3] << 24 |
           (uint64_t)at[4] << 32 | (uint64_t)at[5] << 40 | (uint64_t)at[6] << 48 | (uint64_t)at[7] << 56;
}

DATATOOLS_CATALOGUE_FUNCTION uint32_t datatools_catalogue_u32(const unsigned char *at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

/* Whether the bytes begin as a catalogue of this version: anything else holds no file. */
DATATOOLS_CATALOGUE_FUNCTION int datatools_catalogue_known(const unsigned char *catalogue)
{
    if (memcmp(catalogue, DATATOOLS_CATALOGUE_MAGIC, DATATOOLS_CATALOGUE_MAGIC_SIZE) != 0)
        return 0;
    return datatools_catalogue_u32(catalogue + DATATOOLS_CATALOGUE_AT_VERSION) == DATATOOLS_CATALOGUE_VERSION ? 1 : 0;
}

DATATOOLS_CATALOGUE_FUNCTION const unsigned char *datatools_catalogue_entry(const unsigned char *catalogue,
                                                                              size_t index)
{
    return catalogue + (size_t)datatools_catalogue_u64(catalogue + DATATOOLS_CATALOGUE_AT_ENTRIES) +
           index * DATATOOLS_CATALOGUE_ENTRY_SIZE;
}

DATATOOLS_CATALOGUE_FUNCTION size_t datatools_count(const void *catalogue)
{
    const unsigned char *bytes = (const unsigned char *)catalogue;
    if (datatools_catalogue_known(bytes) == 0)
        return 0;
    return (size_t)datatools_catalogue_u64(bytes + DATATOOLS_CATALOGUE_AT_COUNT);
}

/* The file at index, in the names' byte order; an index at or past the count
   gives an empty file named "" with a hash of zeros, which no name finds. */
DATATOOLS_CATALOGUE_FUNCTION void datatools_at(const void *catalogue, size_t index, datatools_file *file)
{
    const unsigned char *bytes = (const unsigned char *)catalogue;
    const unsigned char *entry;
    if (index >= datatools_count(catalogue)) {
        file->name = "";
        file->data = (const unsigned char *)"";
        file->size = 0;
        file->sha256 = (const unsigned char *)"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
        return;
    }
    entry = datatools_catalogue_entry(bytes, index);
    file->name = (const char *)(bytes + (size_t)datatools_catalogue_u64(entry + DATATOOLS_CATALOGUE_ENTRY_NAME));
    file->data = bytes + (size_t)datatools_catalogue_u64(entry + DATATOOLS_CATALOGUE_ENTRY_DATA);
    file->size = (size_t)datatools_catalogue_u64(entry + DATATOOLS_CATALOGUE_ENTRY_DATA_SIZE);
    file->sha256 = bytes + (size_t)datatools_catalogue_u64(bytes + DATATOOLS_CATALOGUE_AT_HASHES) +
                   index * DATATOOLS_CATALOGUE_SHA256_SIZE;
}

/* The hash of a name that orders the lookup table: its bytes taken as
   little-endian 64-bit words (the last one short, zero-filled), each mixed
   in by a multiply, then the size. */
#define DATATOOLS_CATALOGUE_MULTIPLIER 0x9fb21c651e98df25u

DATATOOLS_CATALOGUE_FUNCTION uint64_t datatools_catalogue_mix(uint64_t hash, uint64_t word)
{
    hash = (hash ^ word) * DATATOOLS_CATALOGUE_MULTIPLIER;
    return hash ^ (hash >> 29);
}

DATATOOLS_CATALOGUE_FUNCTION uint64_t datatools_catalogue_hash(const char *name, size_t size)
{
    const unsigned char *bytes = (const unsigned char *)name;
    uint64_t hash = 0;
    size_t at = 0;
    for (; size - at >= 8; at += 8)
        hash = datatools_catalogue_mix(hash, datatools_catalogue_u64(bytes + at));
    if (at < size) {
        uint64_t word = 0;
        size_t shift = 0;
        for (; at < size; ++at, shift += 8)
            word |= (uint64_t)bytes[at] << shift;
        hash = datatools_catalogue_mix(hash, word);
    }
    return datatools_catalogue_mix(hash, (uint64_t)size);
}

/* The first lookup record whose hash is not below hash: a binary search,
   at most about log2 of the count comparisons of two integers. */
DATATOOLS_CATALOGUE_FUNCTION size_t datatools_catalogue_first_hash(const unsigned char *catalogue, size_t count,
                                                                   uint64_t hash)
{
    const unsigned char *lookup = catalogue + (size_t)datatools_catalogue_u64(catalogue + DATATOOLS_CATALOGUE_AT_LOOKUP);
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (datatools_catalogue_u64(lookup + middle * DATATOOLS_CATALOGUE_LOOKUP_SIZE) < hash)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

/* 1 and the file when a file has exactly this name, else 0 and file
   untouched: the name's hash found by binary search in the lookup table,
   then the name of each entry of that hash compared, as a rule one. */
DATATOOLS_CATALOGUE_FUNCTION int datatools_find(const void *catalogue, const char *name, datatools_file *file)
{
    const unsigned char *bytes = (const unsigned char *)catalogue;
    const size_t count = datatools_count(catalogue);
    const uint64_t hash = datatools_catalogue_hash(name, strlen(name));
    const unsigned char *lookup = bytes + (size_t)datatools_catalogue_u64(bytes + DATATOOLS_CATALOGUE_AT_LOOKUP);
    size_t at = datatools_catalogue_first_hash(bytes, count, hash);
    for (; at < count; ++at) {
        const unsigned char *record = lookup + at * DATATOOLS_CATALOGUE_LOOKUP_SIZE;
        const size_t index = (size_t)datatools_catalogue_u64(record + DATATOOLS_CATALOGUE_LOOKUP_INDEX);
        const unsigned char *entry = datatools_catalogue_entry(bytes, index);
        if (datatools_catalogue_u64(record + DATATOOLS_CATALOGUE_LOOKUP_HASH) != hash)
            return 0;
        if (strcmp((const char *)(bytes + (size_t)datatools_catalogue_u64(entry + DATATOOLS_CATALOGUE_ENTRY_NAME)),
                   name) == 0) {
            datatools_at(catalogue, index, file);
            return 1;
        }
    }
    return 0;
}

#endif
