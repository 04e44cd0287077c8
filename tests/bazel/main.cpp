// Prints each embedded array's name, size and byte sum, one line each.
#include <cstdio>
#include <type_traits>

#include "empty.h"
#include "font.h"
#include "logo.h"
#include "logo_resource.h"
#include "notes.h"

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

}  // namespace

int main()
{
    show("logo", logo, sizeof logo);
    show("font", font, sizeof font);
    show("notes", notes, sizeof notes);
    show("logo_resource", logo_resource, sizeof logo_resource);
    show("empty", empty, sizeof empty);
    return 0;
}
