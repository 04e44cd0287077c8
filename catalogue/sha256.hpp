// SHA-256 (FIPS 180-4) over a stream of pieces: each file's hash in a
// catalogue is taken as its bytes go by, so no file is held whole.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kSha256Size = 32;

struct Sha256 {
    std::uint32_t state[8];
    std::uint64_t length;     // bytes taken so far
    unsigned char block[64];  // the part of a block not yet compressed
    std::size_t used;
};

void sha256_init(Sha256& hash);
void sha256_update(Sha256& hash, const unsigned char* bytes, std::size_t size);
void sha256_final(Sha256& hash, unsigned char (&digest)[kSha256Size]);
