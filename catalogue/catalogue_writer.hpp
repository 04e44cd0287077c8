// The catalogue writer: from a list of files and their names, the names
// checked and sorted, the layout planned, and then the catalogue's bytes as
// a stream of known size, each file read once, piece by piece, as the
// stream reaches it. The layout is the one <datatools/catalogue.h> reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue/sha256.hpp"

inline constexpr std::uint32_t kDefaultCatalogueAlignment = 16;
inline constexpr std::uint32_t kLargestCatalogueAlignment = 8192;

// One file of the list: its name (any bytes; the planner refuses the ones
// no file can have), and where its bytes come from: the file at path, read
// when the stream reaches it, or, when path is nullptr, size bytes in memory.
struct CatalogueInput {
    const char* name;
    std::size_t name_size;
    const char* path;
    const unsigned char* bytes;
    std::size_t size;
};

// Why the catalogue cannot be written: the words, and the file they concern
// (nullptr when none). words is nullptr when there is no problem.
struct CatalogueProblem {
    const char* words;
    const char* file;
};

// One file as laid out, in name order.
struct CataloguePlace {
    const CatalogueInput* input;
    std::uint64_t size;  // as planned: the file's size when the list was planned
    std::uint64_t name_offset;
    std::uint64_t data_offset;
};

// Room for a line that names a name or a file: the longest path, and the words around it.
inline constexpr std::size_t kCatalogueProblemCapacity = 4096 + 256;

// The plan and the stream's place in it. Filled by plan_catalogue, read by
// next_catalogue_bytes, released by close_catalogue.
struct CatalogueWriter {
    CataloguePlace* places;  // by name
    std::size_t count;
    std::uint32_t alignment;
    unsigned char* front;  // header, entries and names: all known before any file is read
    std::uint64_t front_size;
    unsigned char* hashes;  // one per place, each filled when its file has been read
    std::uint64_t hashes_offset;
    std::uint64_t total_size;

    std::uint64_t at;     // bytes of the catalogue given so far
    std::size_t current;  // the place whose bytes come next
    bool reading;         // its bytes have begun: its file is open and its hash under way
    std::intptr_t handle;
    std::uint64_t taken;  // of its bytes
    Sha256 hash;

    CatalogueProblem problem;
    char problem_text[kCatalogueProblemCapacity];
};

// Checks the alignment (0 for the default, 16; a power of two up to 8192,
// and never below 16) and every name, sorts the list by the names' bytes
// and lays it out. Each file's size is taken now; its bytes are read only
// by the stream. The writer must be closed whatever this gives.
CatalogueProblem plan_catalogue(CatalogueWriter& writer, const CatalogueInput* inputs, std::size_t count,
                                std::uint32_t alignment);

// The stream (the shape of ArraySource, its context the CatalogueWriter): the next
// bytes of the catalogue in block, at most capacity, and their number; 0 at
// the end, or when a file could not be read or no longer has its planned
// size, which leaves writer.problem.
std::size_t next_catalogue_bytes(void* context, unsigned char* block, std::size_t capacity);

// The whole catalogue, exactly writer.total_size bytes, drained into block
// through the same stream; false with writer.problem when it stopped short.
bool write_catalogue_into(CatalogueWriter& writer, unsigned char* block, std::uint64_t size);

// Closes a file left open by a stream that stopped early, and frees the plan.
void close_catalogue(CatalogueWriter& writer);
