// The Windows facilities the programs are written against. On Windows they are the
// system's own; elsewhere the project's POSIX layer offers the same names, results
// and error codes.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/win32_subset.h"
#endif
