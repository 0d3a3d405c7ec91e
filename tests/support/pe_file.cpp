// Reads a Windows program file far enough for its header and its resources: the COFF
// header, the optional header's kind, the section table and the resource tree.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace test_support {

namespace {

// Position of the resource table among the optional header's data directories, which are 8 bytes
// each.
constexpr std::uint32_t kResourceDirectory = 2;
// Set in a directory entry's offset field when it leads to another directory, clear when it leads
// to a data entry; the remaining bits are the offset.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

}  // namespace

// A file that cannot be opened leaves bytes_ empty, so the first comparison fails and the object
// stays invalid. Nothing is thrown to the caller for a short file either: a header offset past the
// end ends in the catch with valid_ still false.
PeFile::PeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    try {
        if (bytes_.compare(0, 2, "MZ") != 0) return;
        header_ = Number(0x3C, 4);
        // The length is given because the literal contains NULs, at which the string would
        // otherwise end.
        if (bytes_.compare(header_, 4, std::string("PE\0\0", 4)) != 0) return;
        valid_ = true;
    } catch (const std::out_of_range&) {
    }
}

std::uint32_t PeFile::Number(std::size_t at, int width) const {
    // Comparing against the bytes that remain, after `at` is known to be within the file, avoids a
    // sum that could wrap around.
    if (at > bytes_.size() || bytes_.size() - at < static_cast<std::size_t>(width)) {
        throw std::out_of_range("past the end of the file");
    }
    std::uint32_t value = 0;
    // Goes from the highest byte down: the bytes 4C 01 give 0x01, then 0x014C.
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes_[at + i]);
    return value;
}

// `at` counts from the "PE" signature, not from the start of the file.
std::uint16_t PeFile::HeaderField(std::size_t at) const {
    try {
        return valid_ ? static_cast<std::uint16_t>(Number(header_ + at, 2)) : 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
}

std::uint16_t PeFile::Machine() const { return HeaderField(4); }

// 4 bytes of signature and 20 of COFF header come before the optional header.
std::uint16_t PeFile::OptionalHeaderMagic() const { return HeaderField(24); }

// The file offset of a relative virtual address, through the section that holds it.
std::size_t PeFile::Offset(std::uint32_t address) const {
    // The section table follows the optional header, whose size stands in the COFF header, 20
    // bytes after the signature's start.
    const std::size_t sections = header_ + 24 + Number(header_ + 20, 2);
    for (std::uint32_t i = 0; i < Number(header_ + 6, 2); ++i) {
        const std::size_t section = sections + 40 * i;
        const std::uint32_t start = Number(section + 12, 4);
        const std::uint32_t size = std::max(Number(section + 8, 4), Number(section + 16, 4));
        // For a section at address 0x3000 whose data starts at file offset 0x1200, address 0x3010
        // gives 0x1210.
        if (address >= start && address - start < size) return Number(section + 20, 4) + (address - start);
    }
    throw std::out_of_range("an address in no section");
}

// The entry of the directory at file offset `directory` with the numeric id `id`: its
// offset field, which the caller reads as a subdirectory or a data entry.
std::uint32_t PeFile::DirectoryEntry(std::size_t directory, std::uint32_t id) const {
    const std::uint32_t named = Number(directory + 12, 2);
    const std::uint32_t numbered = Number(directory + 14, 2);
    // Entries with a name come first in the table, so the search by number starts after them.
    for (std::uint32_t i = named; i < named + numbered; ++i) {
        const std::size_t entry = directory + 16 + 8 * i;
        if (Number(entry, 4) == id) return Number(entry + 4, 4);
    }
    throw std::out_of_range("no such resource");
}

// Walks the tree's three levels, type, id and language, and then the data entry. A missing entry
// or a read past the end throws in the helpers and becomes nullopt here.
std::optional<std::string> PeFile::Resource(std::uint32_t type, std::uint32_t id) const {
    if (!valid_) return std::nullopt;
    try {
        const std::size_t optional = header_ + 24;
        const bool wide = OptionalHeaderMagic() == 0x20b;
        // The wide format has larger fields before this count, hence the two offsets. The
        // directories begin 4 bytes after it, so the resource entry of a PE32+ file is at 112 + 16
        // = 128.
        const std::size_t directoryCount = Number(optional + (wide ? 108 : 92), 4);
        if (directoryCount <= kResourceDirectory) return std::nullopt;
        const std::uint32_t resources = Number(optional + (wide ? 112 : 96) + 8 * kResourceDirectory, 4);
        if (resources == 0) return std::nullopt;
        const std::size_t base = Offset(resources);
        const std::uint32_t byType = DirectoryEntry(base, type);
        if ((byType & kSubdirectoryBit) == 0) return std::nullopt;
        const std::uint32_t byId = DirectoryEntry(base + (byType & ~kSubdirectoryBit), id);
        if ((byId & kSubdirectoryBit) == 0) return std::nullopt;
        // The first language's data.
        const std::size_t languages = base + (byId & ~kSubdirectoryBit);
        if (Number(languages + 12, 2) + Number(languages + 14, 2) == 0) return std::nullopt;
        const std::uint32_t data = Number(languages + 16 + 4, 4);
        if ((data & kSubdirectoryBit) != 0) return std::nullopt;
        // Offsets inside the tree count from its base, but the data entry holds an address in the
        // loaded image, which has to go through the section table.
        const std::size_t start = Offset(Number(base + data, 4));
        const std::uint32_t size = Number(base + data + 4, 4);
        // substr would silently return fewer bytes for a resource that is cut off, so the length
        // is checked first.
        if (start > bytes_.size() || bytes_.size() - start < size) return std::nullopt;
        return bytes_.substr(start, size);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

}  // namespace test_support
