/* A WebAssembly object beside the array's, in one static library. */
#include "all_bytes.h"

unsigned web_size(void) { return sizeof all_bytes; }
