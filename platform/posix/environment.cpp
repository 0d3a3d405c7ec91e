// Environment variables with Windows' size rules.
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name != nullptr ? getenv(name) : nullptr;
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    DWORD length = static_cast<DWORD>(strlen(value));
    if (buffer == nullptr || size <= length) {
        return length + 1;
    }
    memcpy(buffer, value, length + 1);
    if (length == 0) {
        // An empty value also returns 0; a stale "not found" must not be read into it.
        SetLastError(ERROR_SUCCESS);
    }
    return length;
}
