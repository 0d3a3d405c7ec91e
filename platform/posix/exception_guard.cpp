// The POSIX side of platform/exception_guard.h: the program and the library share
// one unwinder, so a C++ exception crosses the library's frames on its own.
#include "platform/exception_guard.h"

namespace platform {

bool EndedByException(void (*body)(void*), void* context) {
    try {
        body(context);
    } catch (...) {
        return true;
    }
    return false;
}

void PassExceptionsToTheGuard(void (*body)(void*), void* context) {
    body(context);
}

}  // namespace platform
