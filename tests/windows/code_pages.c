/* Prints the ANSI and OEM code pages the system gives a program. */
#include <stdio.h>
#include <windows.h>

int main(void) {
    printf("ANSI %u OEM %u\n", GetACP(), GetOEMCP());
    return 0;
}
