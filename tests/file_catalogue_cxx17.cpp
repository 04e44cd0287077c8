// The catalogue's C++ interface compiled as C++17, where std::span is not
// there: what file_catalogue_test reads through it, as plain values.
#include <cstddef>
#include <string>
#include <string_view>

#include <datatools/catalogue.hpp>

static_assert(__cplusplus < 202002L, "this file checks the interface under C++17");

// The named file's text, or "(missing)"; then the names below folder, each
// after a line feed.
std::string cxx17_find_and_list(const void* array, std::string_view name, std::string_view folder)
{
    const datatools::catalogue catalogue{array};
    const std::optional<datatools::file> found = catalogue.find(name);
    std::string seen = found ? std::string(found->text()) : "(missing)";
    for (datatools::file file : catalogue.list(folder))
        seen += "\n" + std::string(file.name());
    return seen;
}
