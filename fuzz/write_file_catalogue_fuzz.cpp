// The file catalogue's writer on any list of names and contents: either the
// catalogue reads back the same through <datatools/catalogue.hpp>, or the
// list holds a name no file can have, and it is refused with a line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/sha256.hpp"
#include "datatools/catalogue.hpp"
#include "fuzz/fuzz_sink.hpp"
#include "tests/file_catalogue_support.hpp"

namespace {

// Whether a file can have this name, judged apart from the writer: parts
// between single '/'s, none empty, ".", ".." or holding a NUL.
bool fits_a_file(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

std::string digest_of(const std::string& bytes)
{
    Sha256 hash;
    sha256_init(hash);
    sha256_update(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[kSha256Size];
    sha256_final(hash, digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

// Input: one byte whose low 4 bits give the alignment's power (beyond 13 is
// refused), then files while bytes last: a byte giving the name's length,
// the name, two bytes (little-endian) giving the content's length, the content.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned power = data[0] & 15U;
    const std::uint32_t alignment = std::uint32_t{1} << power;
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t at = 1;
    while (at < size) {
        const std::size_t name_size = std::min<std::size_t>(data[at], size - at - 1);
        std::string name(reinterpret_cast<const char*>(data + at + 1), name_size);
        at += 1 + name_size;
        std::size_t content_size = 0;
        if (at + 2 <= size)
            content_size = std::min<std::size_t>(data[at] | std::size_t{data[at + 1]} << 8, size - at - 2);
        at = std::min(at + 2, size);
        std::string content(reinterpret_cast<const char*>(data + at), content_size);
        at += content_size;
        files.emplace_back(std::move(name), std::move(content));
    }

    std::map<std::string, std::string> expected;
    bool refusable = power > 13;
    for (const auto& [name, content] : files)
        refusable = !fits_a_file(name) || !expected.emplace(name, content).second || refusable;

    const WrittenCatalogue written = write_catalogue(files, alignment);
    FUZZ_CHECK(written.refused == refusable);
    if (written.refused) {
        FUZZ_CHECK(!written.words.empty());
        return 0;
    }

    const std::uint32_t effective = std::max<std::uint32_t>(alignment, 16);
    const datatools::catalogue catalogue{written.bytes.data()};
    FUZZ_CHECK(catalogue.size() == expected.size());
    FUZZ_CHECK(datatools_catalogue_u64(written.bytes.data() + DATATOOLS_CATALOGUE_AT_SIZE) == written.bytes.size());
    auto next = expected.begin();
    for (datatools::file file : catalogue) {
        FUZZ_CHECK(file.name() == next->first);
        FUZZ_CHECK(file.text() == next->second);
        FUZZ_CHECK(*(file.text().data() + file.size()) == '\0');
        const auto offset =
            static_cast<std::size_t>(file.text().data() - reinterpret_cast<const char*>(written.bytes.data()));
        FUZZ_CHECK(offset % effective == 0 && offset + file.size() < written.bytes.size());
        FUZZ_CHECK(std::memcmp(file.sha256(), digest_of(next->second).data(), kSha256Size) == 0);
        const std::optional<datatools::file> found = catalogue.find(next->first);
        FUZZ_CHECK(found.has_value() && found->text().data() == file.text().data());
        datatools_file in_c{};
        FUZZ_CHECK(datatools_find(written.bytes.data(), next->first.c_str(), &in_c) == 1);
        FUZZ_CHECK(in_c.size == file.size());
        // The folder of each name lists exactly the names below it.
        const std::size_t slash = next->first.rfind('/');
        if (slash != std::string::npos) {
            const std::string folder = next->first.substr(0, slash + 1);
            std::size_t below = 0;
            for (datatools::file listed : catalogue.list(folder)) {
                FUZZ_CHECK(listed.name().substr(0, folder.size()) == folder);
                ++below;
            }
            FUZZ_CHECK(below ==
                       static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(), [&](const auto& entry) {
                           return entry.first.compare(0, folder.size(), folder) == 0;
                       })));
        }
        // One byte more or less is another name: absent unless listed.
        const std::string longer = next->first + "x";
        FUZZ_CHECK(catalogue.find(longer).has_value() == (expected.count(longer) == 1));
        ++next;
    }
    return 0;
}
