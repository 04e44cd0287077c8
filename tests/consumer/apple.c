/* A program for Apple's platforms that holds two arrays, linked without the
   C library: it cannot run here, and its image is read instead. */
#include "all_bytes.h"
#include "large.h"

int main(void)
{
    return all_bytes[255] + large[65534];
}
