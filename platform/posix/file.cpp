// Files with Windows' text mode and folder separator, over stdio.
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/file.h"

namespace {

constexpr int kEndOfText = 0x1A;

std::string NativePath(const char* path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

// The text stream's buffer, and the most it hands over in one call; large, so that a
// file is copied in few system calls.
constexpr size_t kStreamBufferSize = 32768;

// The byte-mode stream under a text-mode one.
struct TextStream {
    FILE* text;
    FILE* bytes;
    bool ended;  // a 0x1A byte was met: nothing after it is ever read
    char buffer[kStreamBufferSize];
    char staged[2 * kStreamBufferSize];  // the bytes on disk of what passes
};

// Copies `length` bytes to `out` with each CR LF as LF; returns the count written. Text
// lines are short: a library call per line would cost more than the bytes between,
// so whole blocks are scanned at once where the machine can.
size_t CollapseCrLf(const char* in, size_t length, char* out) {
    size_t i = 0;
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    while (i + 16 <= length) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), block);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        if (mask == 0) {
            i += 16;
            n += 16;
            continue;
        }
        const unsigned before = static_cast<unsigned>(__builtin_ctz(mask));
        i += before;
        n += before;
        const bool pair = i + 1 < length && in[i + 1] == '\n';
        out[n++] = pair ? '\n' : '\r';
        i += pair ? 2 : 1;
    }
#endif
    for (; i < length; ++i) {
        if (in[i] == '\r' && i + 1 < length && in[i + 1] == '\n') continue;
        out[n++] = in[i];
    }
    return n;
}

// Copies `length` bytes to `out`, which holds twice as many, with each LF as CR LF;
// returns the count written.
size_t ExpandLineFeeds(const char* in, size_t length, char* out) {
    size_t i = 0;
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= length) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), block);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        if (mask == 0) {
            i += 16;
            n += 16;
            continue;
        }
        const unsigned before = static_cast<unsigned>(__builtin_ctz(mask));
        n += before;
        out[n++] = '\r';
        out[n++] = '\n';
        i += before + 1;
    }
#endif
    for (; i < length; ++i) {
        if (in[i] == '\n') out[n++] = '\r';
        out[n++] = in[i];
    }
    return n;
}

ssize_t ReadText(void* cookie, char* buffer, size_t size) {
    TextStream* stream = static_cast<TextStream*>(cookie);
    if (stream->ended) {
        return 0;
    }
    char* raw = stream->staged;
    size_t count = fread_unlocked(raw, 1, std::min(size, kStreamBufferSize), stream->bytes);
    if (count == 0 && ferror_unlocked(stream->bytes)) {
        return -1;
    }
    if (const void* mark = memchr(raw, kEndOfText, count)) {
        count = static_cast<const char*>(mark) - raw;
        stream->ended = true;
    }
    // A CR at the end of what was read pairs with the next byte, not yet read.
    bool lineEnd = false;
    if (count > 0 && raw[count - 1] == '\r' && !stream->ended) {
        int next = getc_unlocked(stream->bytes);
        lineEnd = next == '\n';
        if (next != '\n' && next != EOF) {
            ungetc(next, stream->bytes);
        }
        count -= lineEnd ? 1 : 0;
    }
    count = CollapseCrLf(raw, count, buffer);
    if (lineEnd) {
        buffer[count++] = '\n';
    }
    return static_cast<ssize_t>(count);
}

ssize_t WriteText(void* cookie, const char* buffer, size_t size) {
    TextStream* stream = static_cast<TextStream*>(cookie);
    for (size_t done = 0; done < size; done += kStreamBufferSize) {
        size_t length = ExpandLineFeeds(buffer + done, std::min(kStreamBufferSize, size - done), stream->staged);
        if (fwrite_unlocked(stream->staged, 1, length, stream->bytes) != length) {
            return 0;
        }
    }
    return static_cast<ssize_t>(size);
}

// Each open text stream by its FILE, which does not give its cookie back.
std::unordered_map<FILE*, TextStream*>& OpenTextStreams() {
    static std::unordered_map<FILE*, TextStream*> streams;
    return streams;
}

// The stream that holds the file's descriptor.
FILE* ByteStreamOf(FILE* file) {
    auto found = OpenTextStreams().find(file);
    return found == OpenTextStreams().end() ? file : found->second->bytes;
}

int CloseText(void* cookie) {
    TextStream* stream = static_cast<TextStream*>(cookie);
    OpenTextStreams().erase(stream->text);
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
    // Default-initialised: the buffers need no zeroing.
    TextStream* stream = new TextStream;
    stream->bytes = bytes;
    stream->ended = false;
    FILE* text = fopencookie(stream, access == 'r' ? "r" : "w", functions);
    if (text == nullptr) {
        int error = errno;
        fclose(bytes);
        delete stream;
        errno = error;
        return nullptr;
    }
    setvbuf(text, stream->buffer, _IOFBF, sizeof stream->buffer);
    stream->text = text;
    OpenTextStreams()[text] = stream;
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

int CloseFileSynced(FILE* file) {
    FILE* bytes = ByteStreamOf(file);
    bool onDisk = fflush(file) == 0 && !ferror(file) && fflush(bytes) == 0 && !ferror(bytes) &&
                  fsync(fileno(bytes)) == 0;
    return fclose(file) == 0 && onDisk ? 0 : -1;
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
