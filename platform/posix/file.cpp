// Files with Windows' text mode and folder separator, over stdio.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"

namespace {

constexpr int kEndOfText = 0x1A;

std::string NativePath(const char* path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

// The byte-mode stream under a text-mode one.
struct TextStream {
    FILE* bytes;
    bool ended;  // a 0x1A byte was met: nothing after it is ever read
};

// Turns each CR LF into LF in place; returns the new length.
size_t CollapseCrLf(char* buffer, size_t length) {
    const char* in = buffer;
    const char* end = buffer + length;
    char* out = buffer;
    while (in < end) {
        const char* cr = static_cast<const char*>(memchr(in, '\r', end - in));
        const char* stop = cr != nullptr ? cr : end;
        memmove(out, in, stop - in);
        out += stop - in;
        if (cr == nullptr) {
            break;
        }
        in = cr + 1;
        bool pair = in < end && *in == '\n';
        *out++ = pair ? '\n' : '\r';
        in += pair ? 1 : 0;
    }
    return out - buffer;
}

ssize_t ReadText(void* cookie, char* buffer, size_t size) {
    TextStream* stream = static_cast<TextStream*>(cookie);
    if (stream->ended) {
        return 0;
    }
    size_t count = fread_unlocked(buffer, 1, size, stream->bytes);
    if (count == 0 && ferror_unlocked(stream->bytes)) {
        return -1;
    }
    if (const void* mark = memchr(buffer, kEndOfText, count)) {
        count = static_cast<const char*>(mark) - buffer;
        stream->ended = true;
    }
    // A CR at the end of what was read pairs with the next byte, not yet read.
    bool lineEnd = false;
    if (count > 0 && buffer[count - 1] == '\r' && !stream->ended) {
        int next = getc_unlocked(stream->bytes);
        lineEnd = next == '\n';
        if (next != '\n' && next != EOF) {
            ungetc(next, stream->bytes);
        }
        count -= lineEnd ? 1 : 0;
    }
    count = CollapseCrLf(buffer, count);
    if (lineEnd) {
        buffer[count++] = '\n';
    }
    return static_cast<ssize_t>(count);
}

// Writes `length` bytes with each LF as CR LF; `staged` holds at least twice as many.
size_t ExpandLineFeeds(const char* in, size_t length, char* staged) {
    const char* end = in + length;
    char* out = staged;
    while (in < end) {
        const char* lf = static_cast<const char*>(memchr(in, '\n', end - in));
        const char* stop = lf != nullptr ? lf : end;
        memcpy(out, in, stop - in);
        out += stop - in;
        if (lf == nullptr) {
            break;
        }
        *out++ = '\r';
        *out++ = '\n';
        in = lf + 1;
    }
    return out - staged;
}

ssize_t WriteText(void* cookie, const char* buffer, size_t size) {
    FILE* bytes = static_cast<TextStream*>(cookie)->bytes;
    constexpr size_t kPiece = 16384;
    char staged[2 * kPiece];
    for (size_t done = 0; done < size; done += kPiece) {
        size_t length = ExpandLineFeeds(buffer + done, std::min(kPiece, size - done), staged);
        if (fwrite_unlocked(staged, 1, length, bytes) != length) {
            return 0;
        }
    }
    return static_cast<ssize_t>(size);
}

int CloseText(void* cookie) {
    TextStream* stream = static_cast<TextStream*>(cookie);
    int result = fclose(stream->bytes);
    delete stream;
    return result == 0 ? 0 : -1;
}

// Windows opens no folder as a file; fopen here would, for reading.
FILE* OpenBytes(const std::string& path, const char* mode) {
    FILE* bytes = fopen(path.c_str(), mode);
    struct stat status;
    if (bytes != nullptr && fstat(fileno(bytes), &status) == 0 && S_ISDIR(status.st_mode)) {
        fclose(bytes);
        errno = EISDIR;
        return nullptr;
    }
    return bytes;
}

FILE* OpenText(const std::string& path, char access) {
    const char byteMode[] = {access, 'b', '\0'};
    FILE* bytes = OpenBytes(path, byteMode);
    if (bytes == nullptr) {
        return nullptr;
    }
    cookie_io_functions_t functions = {ReadText, WriteText, nullptr, CloseText};
    // Appending is the byte stream's business; the text stream only writes in order.
    TextStream* stream = new TextStream{bytes, false};
    FILE* text = fopencookie(stream, access == 'r' ? "r" : "w", functions);
    if (text == nullptr) {
        int error = errno;
        fclose(bytes);
        delete stream;
        errno = error;
    }
    return text;
}

bool IsKnownMode(const char* mode) {
    static const char* const kModes[] = {"r", "w", "a", "rb", "wb", "ab"};
    for (const char* known : kModes) {
        if (strcmp(mode, known) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace platform {

FILE* OpenFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || !IsKnownMode(mode)) {
        errno = EINVAL;
        return nullptr;
    }
    if (mode[1] == 'b') {
        return OpenBytes(NativePath(path), mode);
    }
    return OpenText(NativePath(path), mode[0]);
}

// Only files: remove() would also take away an empty folder, which Windows refuses.
int RemoveFile(const char* path) { return unlink(NativePath(path).c_str()) == 0 ? 0 : -1; }

int MoveFileOver(const char* from, const char* to) {
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : -1;
}

int SyncFileToDisk(const char* path) {
    int fd = open(NativePath(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int result = fsync(fd);
    close(fd);
    return result == 0 ? 0 : -1;
}

int QueryFileSize(const char* path, uint64_t* size) {
    struct stat status;
    if (stat(NativePath(path).c_str(), &status) != 0) {
        return -1;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return 0;
}

}  // namespace platform
