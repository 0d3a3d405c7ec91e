// The windowing names of the Windows API that the dialog framework and its programs
// use: the system's own on Windows, the layer's stand-ins elsewhere.
#pragma once

#include "platform/win32.h"

#ifndef _WIN32
#include "platform/dialog/posix/window_api.h"
#endif
