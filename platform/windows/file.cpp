// Only the Win32-specific side of platform/file.h; the POSIX side is in posix/file.cpp.
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file.h"
#include "platform/win32.h"

namespace {

// A name beside `path` that no other process picks: this process's id and a count.
std::string NameAside(const char* path) {
    static unsigned count = 0;
    char suffix[32];
    snprintf(suffix, sizeof suffix, ".%lx-%x.removed", GetCurrentProcessId(), ++count);
    return path + std::string(suffix);
}

}  // namespace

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

// Windows only marks a file for deletion while another process holds it open with
// delete sharing (a virus scanner, an indexer): its name stays taken until that
// handle closes. Moved aside first, the file frees its name at once; one that cannot
// be moved is deleted in place, which also fails as a plain delete does.
int RemoveFile(const char* path) {
    const std::string aside = NameAside(path);
    if (!MoveFileExA(path, aside.c_str(), 0)) {
        return DeleteFileA(path) ? 0 : -1;
    }
    if (DeleteFileA(aside.c_str())) {
        return 0;
    }
    // Not to be deleted (read-only, say): back under its own name.
    const DWORD error = GetLastError();
    MoveFileExA(aside.c_str(), path, 0);
    SetLastError(error);
    return -1;
}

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
