// Throughput of mkarray's and resstamp's writers on in-memory streams whose sink drops the bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "mkarray/c_array_writer.hpp"
#include "resstamp/resource.hpp"
#include "tests/stream_support.hpp"

namespace {

std::vector<unsigned char> random_bytes(std::size_t size)
{
    // A fixed seed: the same input on every run.
    std::mt19937 generator(1);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    std::vector<unsigned char> bytes(size);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<unsigned char>(generator()); });
    return bytes;
}

void write_c_array_throughput(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<unsigned char> data = random_bytes(static_cast<std::size_t>(n));
    MemoryStream memory(OutputMode::text, 0, Received::counted);
    for (auto _ : state) {
        write_c_array(memory.stream, data.data(), n, "data");
        (void)flush_stream(memory.stream);
    }
    benchmark::DoNotOptimize(memory.byte_count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(write_c_array_throughput)->Arg(16)->Arg(4096)->Arg(65535);

void write_resource_throughput(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<unsigned char> buffer = random_bytes(kResourceHeaderSize + static_cast<std::size_t>(n));
    MemoryStream memory(OutputMode::binary, 0, Received::counted);
    for (auto _ : state) {
        write_resource(memory.stream, buffer.data(), n, ResourceArgs{{'A', 'B'}, 1});
        (void)flush_stream(memory.stream);
    }
    benchmark::DoNotOptimize(memory.byte_count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(write_resource_throughput)->Arg(16)->Arg(65535);

}  // namespace

BENCHMARK_MAIN();
