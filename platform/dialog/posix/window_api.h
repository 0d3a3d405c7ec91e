// The windowing part of the Windows API that dialog programs use, declared for POSIX
// beside win32_subset.h. Values are Windows' own, so that a resource template means
// the same on both sides.
#pragma once

#include <cstdint>

#include "platform/posix/win32_subset.h"

typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef unsigned short WORD;

typedef struct Icon* HICON;
typedef HICON HCURSOR;
typedef struct Menu* HMENU;
typedef struct DeviceContext* HDC;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

#define LOWORD(value) ((WORD)(((UINT_PTR)(value)) & 0xFFFF))
#define HIWORD(value) ((WORD)((((UINT_PTR)(value)) >> 16) & 0xFFFF))
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)((WORD)(low) | ((DWORD)(WORD)(high)) << 16))

#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L  // on a top-level window, where WS_GROUP means nothing
#define WS_MAXIMIZEBOX 0x00010000L  // likewise for WS_TABSTOP
#define WS_EX_APPWINDOW 0x00040000L

#define DS_FIXEDSYS 0x0008L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_TYPEMASK 0x000FL
#define SS_LEFT 0x0000L
#define SS_ICON 0x0003L
#define SS_TYPEMASK 0x001FL
#define SS_NOPREFIX 0x0080L
#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L

#define IDCANCEL 2

#define WM_PAINT 0x000F
#define WM_ICONERASEBKGND 0x0027
#define WM_QUERYDRAGICON 0x0037
#define WM_SETICON 0x0080
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define BN_CLICKED 0

#define ICON_SMALL 0
#define ICON_BIG 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SC_CLOSE 0xF060

#define MF_STRING 0x0000L
#define MF_SEPARATOR 0x0800L

#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_FILEMUSTEXIST 0x00001000

extern "C" {

// Window metrics (posix/dialog.cpp): the icon sizes.
int GetSystemMetrics(int index);

}  // extern "C"
