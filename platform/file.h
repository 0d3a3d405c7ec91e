// Files as a Windows program sees them: a mode without "b" opens in text mode (LF
// written as CR LF, CR LF read as LF, a 0x1A byte ends reading), and a backslash
// in a name separates folders.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// fopen's modes ("r", "w", "a", with "b" for byte mode); null when it fails.
FILE* OpenFile(const char* path, const char* mode);

// 0 when the file was removed, -1 otherwise.
int RemoveFile(const char* path);

// Puts `from` in the place of `to` in one step, so that a reader finds either the
// old file or the new one, never neither. 0 on success, -1 otherwise.
int MoveFileOver(const char* from, const char* to);

// Closes a stream opened for writing once all it wrote is through to the disk, so
// that it survives a power cut. It goes by the stream's own handle, which needs no
// further right to the file. 0 when every byte written reached the disk, -1
// otherwise; the stream is closed either way.
int CloseFileSynced(FILE* file);

// 0 and the size in bytes when the file exists, -1 otherwise.
int QueryFileSize(const char* path, uint64_t* size);

}  // namespace platform
