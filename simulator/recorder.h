// What every call received, kept in DROVIK_SIM_RECORD_DIR for the tests to read.
#pragma once

#include <optional>
#include <string>

namespace drovik_sim {

// Appends `line` to calls.log and, when `bytes` is given, writes them to
// <NNN>-<fileTag>.bin. Does nothing when recording is off.
void Record(const std::string& line, const std::string& fileTag = std::string(),
            const std::string* bytes = nullptr);

// The contents of a regular file; absent for anything else or on a read error.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The bytes behind a pointer, or none for a null pointer or a non-positive size.
std::string BytesAt(const void* address, long long size);

}  // namespace drovik_sim
