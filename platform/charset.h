// Converting text between character sets through the iconv interface. POSIX systems
// have it in their C library; on Windows the project supplies the one conversion
// the programs use, UTF-8 to the Windows Cyrillic code page ("UTF-8" to "CP1251").
#pragma once

#ifdef _WIN32

#include <cstddef>

typedef void* iconv_t;

// (iconv_t)-1 with errno EINVAL for any other pair of character sets.
iconv_t iconv_open(const char* tocode, const char* fromcode);

// Converts whole characters, moving the four arguments past what was done. Stops
// with (size_t)-1 and errno E2BIG when the output is full, EILSEQ before a sequence
// that is not UTF-8 or has no CP1251 byte, EINVAL before one cut off at the end.
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);

int iconv_close(iconv_t cd);

#else

#include <iconv.h>

#endif
