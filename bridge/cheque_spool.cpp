/*
 * Collects receipt texts in the spool file and later puts them in the cheque file's place. Both
 * directions go through one chunked append; text is converted to code page 866 on its way into the
 * spool and copied unchanged on the way out.
 */
#include "bridge/cheque_spool.h"

#include <cstdio>
#include <cstring>

#include "bridge/setup.h"
#include "platform/file.h"

int ConvertCp1251ToCp866(char* text) {
    if (text == nullptr) return -1;
    for (unsigned char* letter = reinterpret_cast<unsigned char*>(text); *letter != 0; ++letter) {
        // Code page 866 splits the lower-case letters, hence two offsets: 0xD7 becomes 0x97, while
        // 0xF0 becomes 0xE0. The two letters outside these ranges are mapped singly below.
        if (*letter >= 0xC0 && *letter <= 0xEF) {
            *letter -= 0x40;
        } else if (*letter >= 0xF0) {
            *letter -= 0x10;
        } else if (*letter == 0xA8) {
            *letter = 0xF0;
        } else if (*letter == 0xB8) {
            *letter = 0xF1;
        }
    }
    return 0;
}

int AppendFileCopy(const char* source, const char* destination, bool convert, bool separator) {
    FILE* input = platform::OpenFile(source, "r");
    if (input == nullptr) return -1;
    FILE* output = platform::OpenFile(destination, "a");
    if (output == nullptr) {
        std::fclose(input);
        return -1;
    }
    char chunk[kCopyBufferSize];
    while (true) {
        // The converter stops at a NUL, so a short last chunk must not be followed by bytes of the
        // one before.
        std::memset(chunk, 0, sizeof chunk);
        std::size_t count = std::fread(chunk, 1, kCopyChunkSize, input);
        if (count == 0) break;
        if (convert) ConvertCp1251ToCp866(chunk);
        std::fwrite(chunk, 1, count, output);
    }
    if (separator) std::fwrite(kSpoolSeparator, 1, kSpoolSeparatorLength, output);
    std::fclose(input);
    std::fclose(output);
    return 0;
}

int AppendChequeToSpool() { return AppendFileCopy(ChequeFilePath, kSpoolFileName, true, true); }

int ReplaceChequeWithSpool() {
    // The copy appends, so the old cheque text would otherwise stay in front of the spool's.
    platform::RemoveFile(ChequeFilePath);
    return AppendFileCopy(kSpoolFileName, ChequeFilePath, false, false);
}

int RemoveSpool() {
    platform::RemoveFile(kSpoolFileName);
    return 0;
}
