/* Built only to show a failing embedding step. */
#include "broken.h"

int main(void) { return (int)sizeof broken; }
