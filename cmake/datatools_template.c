/* The template object of datatools-run --object: arrays as mkarray defines
   them, a writable and a read-only one of each size class, compiled as C with
   the program's own flags. Each array's object takes the section, alignment
   and symbol attributes that the compiler gave its class here. */
#define DATATOOLS_ARRAYS(n) char datatools_template_##n[n] = {1}; const char datatools_template_const_##n[n] = {1};
DATATOOLS_ARRAYS(1) DATATOOLS_ARRAYS(2) DATATOOLS_ARRAYS(4) DATATOOLS_ARRAYS(8) DATATOOLS_ARRAYS(16)
DATATOOLS_ARRAYS(32) DATATOOLS_ARRAYS(64) DATATOOLS_ARRAYS(128) DATATOOLS_ARRAYS(256)
