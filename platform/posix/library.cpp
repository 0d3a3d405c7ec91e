// Libraries loaded at run time through the dynamic linker.
#include <dlfcn.h>

#include <algorithm>
#include <string>

#include "platform/win32.h"

// Maps the Windows loader calls onto dlopen, dlsym and dlclose, with the dlopen handle itself
// serving as the HMODULE; each failure returns null or FALSE after setting the last error.
HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // dlopen("") hands back the program itself; Windows loads nothing for an empty name.
    if (*fileName == '\0') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string path = fileName;
    // POSIX takes a backslash as an ordinary character of a name, so "lib\a.so" has to become
    // "lib/a.so" to be found in its folder.
    std::replace(path.begin(), path.end(), '\\', '/');
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A null name never reaches dlsym; it ends as ERROR_PROC_NOT_FOUND below.
    void* symbol = name == nullptr ? nullptr : dlsym(module, name);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr || dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
