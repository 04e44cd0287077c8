// A file catalogue written into memory from (name, bytes) pairs through the
// real writer's plan and stream: shared by the catalogue's tests, its fuzz
// target and its benchmark, without a test framework.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue_writer.hpp"

struct WrittenCatalogue {
    std::vector<unsigned char> bytes;  // empty when refused
    bool refused;
    std::string words;  // the refusal's line
};

// The catalogue of these files, in the list's order, or why it was refused.
inline WrittenCatalogue write_catalogue(const std::vector<std::pair<std::string, std::string>>& files,
                                        std::uint32_t alignment = 0)
{
    std::vector<CatalogueInput> inputs;
    inputs.reserve(files.size());
    for (const auto& [name, bytes] : files)
        inputs.push_back(CatalogueInput{name.data(), name.size(), nullptr,
                                        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    // Large: its line's room.
    auto writer = std::make_unique<CatalogueWriter>();
    WrittenCatalogue written{{}, false, {}};
    CatalogueProblem problem = plan_catalogue(*writer, inputs.data(), inputs.size(), alignment);
    if (problem.words == nullptr) {
        written.bytes.resize(static_cast<std::size_t>(writer->total_size));
        if (!write_catalogue_into(*writer, written.bytes.data(), writer->total_size))
            problem = writer->problem.words != nullptr ? writer->problem : CatalogueProblem{"stopped short", nullptr};
    }
    if (problem.words != nullptr) {
        written.refused = true;
        written.words = problem.words;
        written.bytes.clear();
    }
    close_catalogue(*writer);
    return written;
}
