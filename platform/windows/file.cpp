// Only the Win32-specific side of platform/file.h; the POSIX side is in posix/file.cpp.
#include <io.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/win32.h"

namespace platform {

FILE* OpenFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::string textMode = mode;
    // Text mode stated outright, so that a changed default translation mode cannot turn it off.
    if (textMode.find_first_of("bt") == std::string::npos) {
        textMode += 't';
    }
    return fopen(path, textMode.c_str());
}

int RemoveFile(const char* path) { return remove(path) == 0 ? 0 : -1; }

int MoveFileOver(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

// FlushFileBuffers needs a handle with write access: the stream's own has it.
int CloseFileSynced(FILE* file) {
    bool onDisk = fflush(file) == 0 && !ferror(file) && _commit(_fileno(file)) == 0;
    return fclose(file) == 0 && onDisk ? 0 : -1;
}

int QueryFileSize(const char* path, uint64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes)) {
        return -1;
    }
    *size = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    return 0;
}

}  // namespace platform
