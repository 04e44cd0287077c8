/* Every file of the catalogue against the file on disk below the folder
   given, printed as sha256sum prints it, its bytes at the alignment the
   catalogue states; an absent name must be missed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "site.h"

static int same_as_file(const char *folder, const datatools_file *file)
{
    static char path[4096];
    size_t at = 0;
    int byte = 0;
    FILE *input = NULL;
    if (strlen(folder) + strlen(file->name) + 2 > sizeof path)
        return 0;
    sprintf(path, "%s/%s", folder, file->name);
    input = fopen(path, "rb");
    if (input == NULL)
        return 0;
    while ((byte = getc(input)) != EOF && at < file->size && byte == file->data[at])
        ++at;
    fclose(input);
    return byte == EOF && at == file->size && file->data[file->size] == 0;
}

int main(int argc, char **argv)
{
    datatools_file file;
    datatools_file found;
    const size_t alignment =
        datatools_catalogue_u32((const unsigned char *)site + DATATOOLS_CATALOGUE_AT_ALIGNMENT);
    if (argc != 2 || (size_t)site % alignment != 0 || datatools_find(site, "no/such/file", &file) || datatools_find(site, "", &file))
        return 2;
    for (size_t i = 0; i < datatools_count(site); ++i) {
        datatools_at(site, i, &file);
        if (!same_as_file(argv[1], &file) || !datatools_find(site, file.name, &found) || found.data != file.data ||
            (size_t)file.data % alignment != 0)
            return 3;
        for (size_t j = 0; j < 32; ++j)
            printf("%02x", file.sha256[j]);
        printf("  %s\n", file.name);
    }
    return 0;
}
