/*
 * Returns the size of twice_object as exit status, never reading its contents.
 */
#include "twice_object.h"

int main(void)
{
    return (int)sizeof twice_object;
}
