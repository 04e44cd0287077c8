// The same comparison from C++: the arrays are used as bytes with no
// narrowing error, and sizeof gives their size.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "all_bytes.h"
#include "large.h"

namespace {

bool same_as_file(const char* what, const std::vector<unsigned char>& embedded, const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const bool same = bytes == embedded;
    if (!same)
        std::printf("%s: %zu embedded bytes differ from the %zu bytes of %s\n", what, embedded.size(), bytes.size(),
                    path);
    return same;
}

}  // namespace

int main(int argc, char** argv)
{
    static_assert(sizeof(all_bytes) == 256, "the array is declared with its size");
    const std::vector<unsigned char> all(std::begin(all_bytes), std::end(all_bytes));
    const std::vector<unsigned char> large_bytes(large, large + sizeof(large));
    const bool ok = argc == 3 && all[255] == 255 && same_as_file("all_bytes", all, argv[1]) &&
                    same_as_file("large", large_bytes, argv[2]);
    std::printf(ok ? "ok\n" : "arguments wrong\n");
    return ok ? 0 : 1;
}
