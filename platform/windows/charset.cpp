// UTF-8 to CP1251 behind the iconv interface, one character at a time so that a
// stop leaves everything before it converted, as iconv does.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/charset.h"

namespace {

// The one conversion there is has no state; its handle only has to be told apart
// from the failure value.
char utf8ToCp1251;

constexpr UINT kCyrillicCodePage = 1251;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a UTF-8 lead byte announces; 0 for a byte no character starts with.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

size_t Fail(int error) {
    errno = error;
    return static_cast<size_t>(-1);
}

}  // namespace

iconv_t iconv_open(const char* tocode, const char* fromcode) {
    if (tocode == nullptr || fromcode == nullptr || strcmp(tocode, "CP1251") != 0 || strcmp(fromcode, "UTF-8") != 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return &utf8ToCp1251;
}

size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
    if (cd != &utf8ToCp1251) {
        return Fail(EBADF);
    }
    if (inbuf == nullptr || *inbuf == nullptr) {
        return 0;
    }
    while (*inbytesleft > 0) {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(*inbuf);
        size_t length = SequenceLength(in[0]);
        if (length == 0) {
            return Fail(EILSEQ);
        }
        for (size_t i = 1; i < length; ++i) {
            if (i == *inbytesleft) {
                return Fail(EINVAL);
            }
            if (!IsContinuation(in[i])) {
                return Fail(EILSEQ);
            }
        }
        WCHAR wide[2];
        int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, *inbuf, static_cast<int>(length), wide, 2);
        if (wideLength == 0) {
            return Fail(EILSEQ);
        }
        char narrow;
        BOOL usedDefault = FALSE;
        if (WideCharToMultiByte(kCyrillicCodePage, WC_NO_BEST_FIT_CHARS, wide, wideLength, &narrow, 1, nullptr,
                                &usedDefault) != 1 ||
            usedDefault) {
            return Fail(EILSEQ);
        }
        if (*outbytesleft == 0) {
            return Fail(E2BIG);
        }
        **outbuf = narrow;
        ++*outbuf;
        --*outbytesleft;
        *inbuf += length;
        *inbytesleft -= length;
    }
    return 0;
}

int iconv_close(iconv_t cd) {
    if (cd != &utf8ToCp1251) {
        errno = EBADF;
        return -1;
    }
    return 0;
}
