/* Prints its command line as the system hands it over and ends with the number its
 * last argument gives (0 without arguments). */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    fputs(GetCommandLineA(), stdout);
    return argc > 1 ? atoi(argv[argc - 1]) : 0;
}
