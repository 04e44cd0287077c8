// Prints each embedded array's name, size and byte sum, one line each, then
// each file of the two catalogues with its hash, found again by its name.
#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "empty.h"
#include "font.h"
#include "logo.h"
#include "logo_resource.h"
#include "notes.h"
#include "site.h"
#include "site_text.h"

// Bazel 4 compiles C++ as C++11 unless told otherwise.
static_assert(std::is_const<std::remove_extent<decltype(font)>::type>::value, "a read_only array is declared const");
static_assert(!std::is_const<std::remove_extent<decltype(logo)>::type>::value, "an array is writable by default");

namespace {

void show(const char* name, const char* bytes, unsigned size)
{
    unsigned sum = 0;
    for (unsigned index = 0; index < size; ++index)
        sum += static_cast<unsigned char>(bytes[index]);
    std::printf("%s %u %u\n", name, size, sum);
}

// Through the C interface: Bazel 4's C++11 has no catalogue.hpp.
void show_catalogue(const char* label, const void* catalogue)
{
    datatools_file file;
    datatools_file found;
    if (datatools_find(catalogue, "no/such/file", &file) != 0)
        std::printf("%s found an absent name\n", label);
    for (std::size_t index = 0; index < datatools_count(catalogue); ++index) {
        datatools_at(catalogue, index, &file);
        if (datatools_find(catalogue, file.name, &found) == 0 || found.data != file.data)
            std::printf("%s missed %s\n", label, file.name);
        std::printf("%s/", label);
        show(file.name, reinterpret_cast<const char*>(file.data), static_cast<unsigned>(file.size));
        for (std::size_t at = 0; at < 32; ++at)
            std::printf("%02x", file.sha256[at]);
        std::printf("\n");
    }
}

}  // namespace

int main()
{
    show("logo", logo, sizeof logo);
    show("font", font, sizeof font);
    show("notes", notes, sizeof notes);
    show("logo_resource", logo_resource, sizeof logo_resource);
    show("empty", empty, sizeof empty);
    show_catalogue("site", site);
    show_catalogue("site_text", site_text);
    return 0;
}
