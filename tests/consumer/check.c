/* Compares the embedded arrays with the files they came from, and checks the
   stamped resource's header. Usage: check_c ALL_BYTES LARGE */
#include <stdio.h>
#include <string.h>

#include "all_bytes.h"
#include "large.h"
#include "stamped.h"

static int same_as_file(const char* what, const char* data, size_t size, const char* path)
{
    static char file[(1 << 20) + 1];  /* one byte more than the largest input, 1 MiB */
    FILE* stream = fopen(path, "rb");
    size_t read = 0;
    if (stream == NULL) {
        printf("%s: cannot open %s\n", what, path);
        return 0;
    }
    read = fread(file, 1, sizeof file, stream);
    fclose(stream);
    if (read != size || memcmp(file, data, size) != 0) {
        printf("%s: %u embedded bytes differ from the %u bytes of %s\n", what, (unsigned)size, (unsigned)read, path);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv)
{
    static const unsigned char header[8] = {0x46, 0x52, 'A', 'B', (256 + 23) >> 4, 0, 300 & 0xFF, 300 >> 8};
    int ok = argc == 3;
    ok = ok && same_as_file("all_bytes", all_bytes, sizeof all_bytes, argv[1]);
    ok = ok && same_as_file("large", large, sizeof large, argv[2]);
    ok = ok && sizeof stamped == 8 + sizeof all_bytes && memcmp(stamped, header, 8) == 0 &&
         memcmp(stamped + 8, all_bytes, sizeof all_bytes) == 0;
    printf(ok ? "ok\n" : "stamped resource or arguments wrong\n");
    return ok ? 0 : 1;
}
