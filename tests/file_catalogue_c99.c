/* The catalogue's C interface compiled as C99, for file_catalogue_test to
   read the same bytes through both languages. */
#include <datatools/catalogue.h>

size_t c99_count(const void *catalogue)
{
    return datatools_count(catalogue);
}

void c99_at(const void *catalogue, size_t index, datatools_file *file)
{
    datatools_at(catalogue, index, file);
}

int c99_find(const void *catalogue, const char *name, datatools_file *file)
{
    return datatools_find(catalogue, name, file);
}
