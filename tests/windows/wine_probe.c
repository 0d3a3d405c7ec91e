/* Its only job is to run: Wine on some kernels cannot start 32-bit Windows code. */
#include <stdio.h>

int main(void) {
    puts("Windows code runs");
    return 0;
}
