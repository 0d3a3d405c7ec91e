// GetProcAddress typed as the entry point's own shape.
#pragma once

#include "platform/win32.h"

template <typename Function>
Function GetProcAddressAs(HMODULE module, const char* name) {
    // Through void*, because casting one function type to another draws a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
