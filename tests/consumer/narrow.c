/* A 32-bit object beside the array's, in one static library. */
#include "narrow_bytes.h"

unsigned narrow_size(void) { return sizeof narrow_bytes; }
