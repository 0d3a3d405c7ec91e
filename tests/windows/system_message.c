/* Writes the system's text for an error code to a file, byte for byte, as
 * FormatMessageA gives it for the user's default language:
 *   system_message <output file> <decimal code>
 * Ends with 101 (usage), 102 (the file cannot be written) or 103 (no text for the code). */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    char text[1024];
    DWORD length;
    FILE* output;
    if (argc != 3) return 101;
    length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                            strtoul(argv[2], NULL, 10), LANG_USER_DEFAULT, text, sizeof text, NULL);
    if (length == 0) return 103;
    output = fopen(argv[1], "wb");
    if (output == NULL) return 102;
    if (fwrite(text, 1, length, output) != length || fclose(output) != 0) return 102;
    return 0;
}
