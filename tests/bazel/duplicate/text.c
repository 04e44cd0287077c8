/*
 * Takes sizeof twice_text, so the header must declare its length.
 */
#include "twice_text.h"

int main(void)
{
    return (int)sizeof twice_text;
}
