/* Sums the bytes of two arrays in loops that the compiler vectorizes, taking
   for granted the alignment its ABI gives an array of 16 bytes or more, and
   prints them with the sum that the shared library takes of the same files. */
#include <stdio.h>

#include "page.h"
#include "small.h"

unsigned hardened_sum(void);

int main(void)
{
    unsigned small_sum = 0;
    unsigned page_sum = 0;
    for (unsigned i = 0; i < sizeof small; ++i)
        small_sum += (unsigned char)small[i];
    for (unsigned i = 0; i < sizeof page; ++i)
        page_sum += (unsigned char)page[i];
    printf("%u %u %u\n", small_sum, page_sum, hardened_sum());
    return 0;
}
