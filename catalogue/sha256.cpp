// SHA-256 as FIPS 180-4 defines it (sections 4.2.2, 5.1.1, 6.2), over pieces of any size.
#include "catalogue/sha256.hpp"

#include <cstring>

namespace {

// compress() picks an entry by its round number, so the order of the table matters as much as its
// values.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// count must lie between 1 and 31: at 0 the left shift would be by 32, which is undefined for a
// 32-bit value. The calls below pass constants from 2 to 25.
constexpr std::uint32_t rotate_right(std::uint32_t value, unsigned count)
{
    return (value >> count) | (value << (32 - count));
}

// Mixes exactly 64 bytes at block into state. The bytes are read one at a time, so block may have
// any alignment and may point into a caller's buffer.
void compress(std::uint32_t (&state)[8], const unsigned char* block)
{
    std::uint32_t schedule[64];
    // The first 16 words are the block read big-endian whatever the host's order: bytes 61 62 63
    // 80 (hex) give 0x61626380.
    for (std::size_t t = 0; t < 16; ++t)
        schedule[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
                      std::uint32_t{block[4 * t + 2]} << 8 | std::uint32_t{block[4 * t + 3]};
    // Each further word needs those 2, 7, 15 and 16 places back, so the loop starts at 16 and must
    // run upwards. Sums wrap modulo 2^32, as unsigned arithmetic does.
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t sigma0 =
            rotate_right(schedule[t - 15], 7) ^ rotate_right(schedule[t - 15], 18) ^ (schedule[t - 15] >> 3);
        const std::uint32_t sigma1 =
            rotate_right(schedule[t - 2], 17) ^ rotate_right(schedule[t - 2], 19) ^ (schedule[t - 2] >> 10);
        schedule[t] = schedule[t - 16] + sigma0 + schedule[t - 7] + sigma1;
    }
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    std::uint32_t e = state[4];
    std::uint32_t f = state[5];
    std::uint32_t g = state[6];
    std::uint32_t h = state[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        // Takes f's bit where e has a 1 and g's bit where it has a 0.
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t first = h + sum1 + choice + kRoundConstants[t] + schedule[t];
        const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t second = sum0 + majority;
        // Moved from h upwards, so that each variable is copied before it is overwritten; e needs
        // the old d, and a comes last.
        h = g;
        g = f;
        f = e;
        e = d + first;
        d = c;
        c = b;
        b = a;
        a = first + second;
    }
    // Added to the old state rather than replacing it, which chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

// Needed before the first update, and again before a Sha256 is reused after sha256_final. The
// block is left unset, since used says how many of its bytes count.
void sha256_init(Sha256& hash)
{
    constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(hash.state, kInitial, sizeof kInitial);
    hash.length = 0;
    hash.used = 0;
}

// With 60 bytes kept and 100 given, 4 fill the block, 64 are compressed in place and 32 are kept.
// On return used is below 64, which sha256_final relies on.
void sha256_update(Sha256& hash, const unsigned char* bytes, std::size_t size)
{
    hash.length += size;
    if (hash.used > 0) {
        const std::size_t taken = size < sizeof hash.block - hash.used ? size : sizeof hash.block - hash.used;
        std::memcpy(hash.block + hash.used, bytes, taken);
        hash.used += taken;
        bytes += taken;
        size -= taken;
        // The piece ended before the block was full. Going on would set used to the 0 bytes left
        // over and lose what is kept.
        if (hash.used < sizeof hash.block)
            return;
        compress(hash.state, hash.block);
        hash.used = 0;
    }
    // Whole blocks straight from the caller's bytes, without a copy.
    for (; size >= sizeof hash.block; bytes += sizeof hash.block, size -= sizeof hash.block)
        compress(hash.state, bytes);
    if (size > 0)
        std::memcpy(hash.block, bytes, size);
    hash.used = size;
}

void sha256_final(Sha256& hash, unsigned char (&digest)[kSha256Size])
{
    // The padding: a 1 bit, zeros, and the length in bits as 64 big-endian bits.
    const std::uint64_t bits = hash.length * 8;
    // used is below 64 here, so the marker byte has room.
    hash.block[hash.used++] = 0x80;
    // The length takes bytes 56 to 63. With 55 bytes kept, the marker makes 56 and all fits in one
    // block; with 56 it makes 57, so this block is closed with zeros and a second one carries the
    // length.
    if (hash.used > 56) {
        std::memset(hash.block + hash.used, 0, sizeof hash.block - hash.used);
        compress(hash.state, hash.block);
        hash.used = 0;
    }
    std::memset(hash.block + hash.used, 0, 56 - hash.used);
    for (std::size_t i = 0; i < 8; ++i)
        hash.block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    compress(hash.state, hash.block);
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(hash.state[i] >> (24 - 8 * j));
}
