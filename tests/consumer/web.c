/* A WebAssembly object beside the arrays', in one static library: the
   arrays' sizes as the header declares them, for the module that links it. */
#include "all_bytes.h"
#include "large.h"
#include "small.h"

unsigned web_all_bytes_size(void) { return sizeof all_bytes; }
unsigned web_large_size(void) { return sizeof large; }
unsigned web_small_size(void) { return sizeof small; }
