/* The template object of datatools-run --object: arrays as mkarray defines
   them, a writable and a read-only one of each size class, compiled as C with
   the program's own flags. Each array's object takes the section, alignment
   and symbol attributes that the compiler gave its class here. Every size up
   to 256 bytes is a class, so that a section threshold below it (-G,
   -msmall-data-limit, -mlarge-data-threshold) is seen where it lies; 65536
   and 65537 show where x86-64's medium model starts its large data by
   default, and are left out where a size_t cannot count them. */
#define DATATOOLS_ARRAYS(n) char datatools_template_##n[n] = {1}; const char datatools_template_const_##n[n] = {1};
#define DATATOOLS_TEN(tens) DATATOOLS_ARRAYS(tens##0) DATATOOLS_ARRAYS(tens##1) DATATOOLS_ARRAYS(tens##2) \
  DATATOOLS_ARRAYS(tens##3) DATATOOLS_ARRAYS(tens##4) DATATOOLS_ARRAYS(tens##5) DATATOOLS_ARRAYS(tens##6) \
  DATATOOLS_ARRAYS(tens##7) DATATOOLS_ARRAYS(tens##8) DATATOOLS_ARRAYS(tens##9)
DATATOOLS_ARRAYS(1) DATATOOLS_ARRAYS(2) DATATOOLS_ARRAYS(3) DATATOOLS_ARRAYS(4) DATATOOLS_ARRAYS(5)
DATATOOLS_ARRAYS(6) DATATOOLS_ARRAYS(7) DATATOOLS_ARRAYS(8) DATATOOLS_ARRAYS(9)
DATATOOLS_TEN(1) DATATOOLS_TEN(2) DATATOOLS_TEN(3) DATATOOLS_TEN(4) DATATOOLS_TEN(5) DATATOOLS_TEN(6)
DATATOOLS_TEN(7) DATATOOLS_TEN(8) DATATOOLS_TEN(9) DATATOOLS_TEN(10) DATATOOLS_TEN(11) DATATOOLS_TEN(12)
DATATOOLS_TEN(13) DATATOOLS_TEN(14) DATATOOLS_TEN(15) DATATOOLS_TEN(16) DATATOOLS_TEN(17) DATATOOLS_TEN(18)
DATATOOLS_TEN(19) DATATOOLS_TEN(20) DATATOOLS_TEN(21) DATATOOLS_TEN(22) DATATOOLS_TEN(23) DATATOOLS_TEN(24)
DATATOOLS_ARRAYS(250) DATATOOLS_ARRAYS(251) DATATOOLS_ARRAYS(252) DATATOOLS_ARRAYS(253) DATATOOLS_ARRAYS(254)
DATATOOLS_ARRAYS(255) DATATOOLS_ARRAYS(256)
#if !defined(__SIZEOF_SIZE_T__) || __SIZEOF_SIZE_T__ > 2
DATATOOLS_ARRAYS(65536) DATATOOLS_ARRAYS(65537)
#endif
