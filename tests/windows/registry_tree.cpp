// Writes registry keys to a file in the form of a REGEDIT4 file: a "[key]" line per
// key, then one "name"=hex(<type>):<bytes> line per value, the bytes as the ANSI calls
// read them, as the project's programs do. Each key comes after "tree" (it and every
// key below it) or "values" (its values alone):
//   registry_tree <output file> {tree|values} <key> [{tree|values} <key>]...
// A key is named from its root, e.g. HKEY_LOCAL_MACHINE\Software\Valto; one that does
// not exist writes nothing. Ends with 101 (usage or an unknown root), 102 (the file
// cannot be written) or 103 (a key that exists cannot be read).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 101;
constexpr int kNoFile = 102;
constexpr int kUnreadable = 103;
constexpr DWORD kNameBufferSize = 16384;

std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string HexList(const std::vector<BYTE>& bytes, DWORD size) {
    std::string list;
    char hex[4];
    for (DWORD at = 0; at < size; ++at) {
        std::snprintf(hex, sizeof hex, "%02x", bytes[at]);
        if (!list.empty()) list += ',';
        list += hex;
    }
    return list;
}

bool AppendValues(HKEY key, std::string& text) {
    std::vector<char> name(kNameBufferSize);
    std::vector<BYTE> data(1024);
    for (DWORD index = 0;;) {
        DWORD nameSize = kNameBufferSize;
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LSTATUS status = RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) return true;
        if (status == ERROR_MORE_DATA) {
            data.resize(dataSize > data.size() ? dataSize : data.size() * 2);
            continue;
        }
        if (status != ERROR_SUCCESS) return false;
        char typeInHex[16];
        std::snprintf(typeInHex, sizeof typeInHex, "%lx", static_cast<unsigned long>(type));
        text += Quoted(std::string(name.data(), nameSize)) + "=hex(" + typeInHex + "):" + HexList(data, dataSize) + "\n";
        ++index;
    }
}

bool AppendTree(HKEY key, const std::string& path, bool below, std::string& text) {
    text += "[" + path + "]\n";
    if (!AppendValues(key, text)) return false;
    if (!below) return true;
    std::vector<char> name(kNameBufferSize);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = kNameBufferSize;
        const LSTATUS status = RegEnumKeyExA(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return true;
        if (status != ERROR_SUCCESS) return false;
        HKEY subkey;
        if (RegOpenKeyExA(key, name.data(), 0, KEY_READ, &subkey) != ERROR_SUCCESS) return false;
        const bool read = AppendTree(subkey, path + "\\" + std::string(name.data(), nameSize), true, text);
        RegCloseKey(subkey);
        if (!read) return false;
    }
}

HKEY Root(const std::string& name) {
    if (name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return nullptr;
}

// 0, or the exit code of the failure.
int AppendNamedKey(const std::string& extent, const std::string& path, std::string& text) {
    const std::size_t slash = path.find('\\');
    const HKEY root = Root(path.substr(0, slash));
    if (root == nullptr || (extent != "tree" && extent != "values")) return kUsage;
    HKEY key;
    const LSTATUS status =
        RegOpenKeyExA(root, slash == std::string::npos ? "" : path.c_str() + slash + 1, 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND) return 0;
    if (status != ERROR_SUCCESS) return kUnreadable;
    const bool read = AppendTree(key, path, extent == "tree", text);
    RegCloseKey(key);
    return read ? 0 : kUnreadable;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) return kUsage;
    std::string text;
    for (int argument = 2; argument < argc; argument += 2) {
        if (const int failure = AppendNamedKey(argv[argument], argv[argument + 1], text)) return failure;
    }
    FILE* output = std::fopen(argv[1], "wb");
    if (output == nullptr) return kNoFile;
    const bool written = std::fwrite(text.data(), 1, text.size(), output) == text.size();
    return std::fclose(output) == 0 && written ? 0 : kNoFile;
}
