// The part of the Windows API that the programs use, declared for POSIX. Behaviour
// follows Windows: same results, same ERROR_* codes, same buffer-size rules.
#pragma once

#include <cstdint>

// Supplies the Windows type names, constants and function declarations to code compiled for POSIX.
// Handles are pointers to distinct struct types, so the compiler refuses to mix a key with a
// module. The registry functions return their ERROR_* code directly as LSTATUS, while the library
// and message-text functions return null, FALSE or 0 and leave the code for GetLastError.
typedef int BOOL;
typedef unsigned char BYTE;
// Fixed at 32 bits, because unsigned long, which Windows uses here, is 64 bits wide on common
// 64-bit POSIX systems.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef LONG LSTATUS;
typedef unsigned int UINT;
typedef DWORD REGSAM;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef DWORD* LPDWORD;
typedef void* LPVOID;

typedef struct RegistryKey* HKEY;
typedef HKEY* PHKEY;
typedef struct LoadedModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef struct Window* HWND;
// Only a placeholder signature: callers cast it to the function's real type before calling.
typedef void (*FARPROC)();
typedef struct SecurityAttributes* LPSECURITY_ATTRIBUTES;

#define WINAPI
#define APIENTRY
#define CALLBACK

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_MORE_DATA 234L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L

// A marker, never a pointer to follow. The registry code compares a handle with it before looking
// for the handle among the open keys.
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
// Includes the query, enumerate and notify bits: 0x01 + 0x08 + 0x10 = 0x19. KEY_WRITE likewise
// includes set value and create subkey, 0x02 + 0x04 = 0x06.
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
// Accepted when opening a key but without effect, as the registry here has a single view.
#define KEY_WOW64_32KEY 0x0200

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_OPTION_NON_VOLATILE 0x00000000L
// Given through `disposition` by RegCreateKeyExA; "created" means that at least one folder of the
// path was new.
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define MB_ICONINFORMATION 0x00000040L
#define MB_SYSTEMMODAL 0x00001000L
#define IDOK 1

#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200

#define SW_SHOWNORMAL 1

extern "C" {

// Error codes (last_error.cpp)
DWORD GetLastError();
void SetLastError(DWORD error);

// Library loading (library.cpp)
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Registry (registry.cpp)
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition);
// `dataSize` goes in as the buffer's size and comes back as the value's length. It may be null
// only when `data` is null too.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegCloseKey(HKEY key);

// Message boxes (message_box.cpp)
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Console (console.cpp)
BOOL AllocConsole();
BOOL FreeConsole();

// Environment (environment.cpp)
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// System message texts (system_message.cpp)
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, void* arguments);

// Defined by each program; the layer's main() calls it with the joined arguments.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showState);

}  // extern "C"
