// write_resource on arbitrary data, type and identifier: the header reads back
// as given and the data follows unchanged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_sink.hpp"
#include "resstamp/resource.hpp"

// Input: two type bytes, four identifier bytes (little-endian), then the data,
// at most 65535 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    ResourceArgs args{{data[0], data[1]}, 0};
    std::uint32_t id = 0;
    for (int i = 3; i >= 0; --i)
        id = id << 8 | data[2 + i];
    args.id = static_cast<std::int32_t>(id);
    const std::size_t n = std::min<std::size_t>(size - 6, 65535);
    std::vector<unsigned char> buffer(kResourceHeaderSize + n, 0xEE);
    std::memcpy(buffer.data() + kResourceHeaderSize, data + 6, n);

    MemoryStream output(OutputMode::binary);
    write_resource(output.stream, buffer.data(), static_cast<std::int32_t>(n), args);
    const std::string& file = output.flushed();

    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned>(static_cast<unsigned char>(file[offset]));
    };
    FUZZ_CHECK(file.size() == n + 8);
    FUZZ_CHECK(byte(0) == 0x46 && byte(1) == 0x52);
    FUZZ_CHECK(byte(2) == data[0] && byte(3) == data[1]);
    FUZZ_CHECK((byte(4) | byte(5) << 8) == (n + 8 + 15) / 16);
    FUZZ_CHECK((byte(6) | byte(7) << 8) == (id & 0xFFFF));
    FUZZ_CHECK(std::memcmp(file.data() + 8, data + 6, n) == 0);
    return 0;
}
