// Every file found by name through datatools::catalogue (C++17), its text
// and hash; the files of one folder listed in order; an absent name missed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "site.h"

int main(int argc, char** argv)
{
    const datatools::catalogue files{site};
    if (argc != 2 || files.find("no/such/file") || files.find("web"))
        return 2;
    std::size_t count = 0;
    for (datatools::file f : files) {
        const std::optional<datatools::file> found = files.find(f.name());
        if (!found || found->text().data() != f.text().data() || found->size() != f.size() ||
            reinterpret_cast<std::uintptr_t>(f.text().data()) % 16 != 0)
            return 3;
        ++count;
    }
    // The folder's files in name order, each of its name.
    std::string last;
    for (datatools::file f : files.list(argv[1])) {
        if (f.name().substr(0, std::string(argv[1]).size()) != argv[1] || std::string(f.name()) <= last)
            return 4;
        last = std::string(f.name());
        std::printf("%s %zu\n", last.c_str(), f.size());
    }
    return count == files.size() ? 0 : 5;
}
