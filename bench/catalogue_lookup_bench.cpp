// Finding each of 10,000 names in a file catalogue (a binary search over
// its sorted names, through <datatools/catalogue.hpp>) against a
// std::unordered_map<std::string_view, ...> of the same names, in one run;
// prints the ratio of the two (the aim: at most 3) and the allocations
// either made while finding (the aim: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datatools/catalogue.hpp"
#include "tests/file_catalogue_support.hpp"

namespace {

std::size_t allocations = 0;

constexpr std::size_t kNameCount = 10000;

// Names as a web application's assets go: folders several deep, sharing long beginnings.
std::vector<std::pair<std::string, std::string>> asset_files()
{
    const char* const kinds[] = {"css", "js", "img", "fonts", "data"};
    const char* const extensions[] = {".css", ".js", ".png", ".woff2", ".json"};
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t index = 0; index < kNameCount; ++index) {
        const std::size_t kind = index % 5;
        files.emplace_back("static/" + std::string(kinds[kind]) + "/section-" + std::to_string(index / 5 % 40) +
                               "/asset-" + std::to_string(index) + extensions[kind],
                           std::string(16, 'x'));
    }
    return files;
}

struct Lookups {
    std::vector<std::pair<std::string, std::string>> files;
    WrittenCatalogue catalogue;
    std::unordered_map<std::string_view, std::string_view> map;
    std::vector<std::string_view> order;  // every name once, shuffled
};

const Lookups& lookups()
{
    static const Lookups made = [] {
        Lookups built{asset_files(), {}, {}, {}};
        built.catalogue = write_catalogue(built.files);
        for (const auto& [name, bytes] : built.files) {
            built.map.emplace(name, bytes);
            built.order.emplace_back(name);
        }
        // A fixed seed: the same order on every run.
        std::mt19937 generator(1);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
        std::shuffle(built.order.begin(), built.order.end(), generator);
        return built;
    }();
    return made;
}

void catalogue_find(benchmark::State& state)
{
    const Lookups& made = lookups();
    const datatools::catalogue catalogue{made.catalogue.bytes.data()};
    const std::size_t before = allocations;
    for (auto _ : state)
        for (const std::string_view name : made.order) {
            const std::optional<datatools::file> file = catalogue.find(name);
            benchmark::DoNotOptimize(file->size());
        }
    state.counters["allocations"] = static_cast<double>(allocations - before);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * made.order.size()));
}
BENCHMARK(catalogue_find);

void unordered_map_find(benchmark::State& state)
{
    const Lookups& made = lookups();
    const std::size_t before = allocations;
    for (auto _ : state)
        for (const std::string_view name : made.order) {
            const auto found = made.map.find(name);
            benchmark::DoNotOptimize(found->second.size());
        }
    state.counters["allocations"] = static_cast<double>(allocations - before);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * made.order.size()));
}
BENCHMARK(unordered_map_find);

// The console's report, and each benchmark's time kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

// Every allocation counted, so that a find that allocates shows. GCC takes
// the free of what this new gave for a mismatch once both are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size)
{
    ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto catalogue = reporter.times.find("catalogue_find");
    const auto map = reporter.times.find("unordered_map_find");
    if (catalogue != reporter.times.end() && map != reporter.times.end() && map->second > 0)
        (void)std::printf("catalogue find / unordered_map find: %.2fx (aim: at most 3x)\n",
                          catalogue->second / map->second);
    return 0;
}
