/* A shared library that exports one function and none of its arrays. */
#include "hardened_page.h"
#include "hardened_small.h"

__attribute__((visibility("default"))) unsigned hardened_sum(void)
{
    unsigned sum = 0;
    for (unsigned i = 0; i < sizeof hardened_small; ++i)
        sum += (unsigned char)hardened_small[i];
    for (unsigned i = 0; i < sizeof hardened_page; ++i)
        sum += (unsigned char)hardened_page[i];
    return sum;
}
