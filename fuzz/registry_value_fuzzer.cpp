// Registry values of any length and content, and any value name: RegQueryValueExA by
// Windows' rules for every buffer size offered, never a byte written past it, no value
// found outside the key; and the settings as Ostrel reads them from such values.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cli/library_binding.h"
#include "fuzz/fuzz_support.h"
#include "platform/win32.h"

namespace {

const std::string& KeyFolder() {
    static const std::string folder = [] {
        const std::string key = fuzz_support::MakeSettingsKey();
        const std::string registry = fuzz_support::ScratchFolder() + "/registry";
        // Files outside HKEY_LOCAL_MACHINE, which no key or value name may reach.
        fuzz_support::WriteBytes(registry + "/Outside", "outside", 7);
        fuzz_support::WriteBytes(fuzz_support::ScratchFolder() + "/Outside", "outside", 7);
        return key;
    }();
    return folder;
}

// Offers `offered` bytes of a block of exactly that size, so that the sanitizer sees
// any write past it.
void CheckQuery(HKEY key, const char* name, const std::string& value, DWORD offered) {
    std::unique_ptr<BYTE[]> data(new BYTE[offered == 0 ? 1 : offered]);
    std::memset(data.get(), 0xA5, offered);
    DWORD size = offered;
    DWORD type = 12345;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, offered == 0 ? nullptr : data.get(), &size);
    FUZZ_EXPECT(size == value.size());
    FUZZ_EXPECT(type == REG_SZ);
    if (offered != 0 && offered < value.size()) {
        FUZZ_EXPECT(status == ERROR_MORE_DATA);
        return;
    }
    FUZZ_EXPECT(status == ERROR_SUCCESS);
    if (offered == 0) return;
    FUZZ_EXPECT(value.empty() || std::memcmp(data.get(), value.data(), value.size()) == 0);
    for (DWORD i = static_cast<DWORD>(value.size()); i < offered; ++i) FUZZ_EXPECT(data[i] == 0xA5);
}

// A value read into the 260-byte buffer ends at its last byte, the place of its
// terminator; a longer one is not read.
bool SettingsText(const std::string& value, std::string* text) {
    if (value.size() > kSettingsValueBufferSize) return false;
    std::string kept = value.substr(0, value.empty() ? 0 : value.size() - 1);
    *text = kept.substr(0, kept.find('\0'));
    return true;
}

std::string ExpectedOutputPath(const std::string& exchange) {
    std::string directory;
    std::string path;
    if (!SettingsText(exchange, &directory)) {
        path = "output.dat";
    } else if (directory.empty()) {
        path = "./output.dat";
    } else {
        path = directory + (directory.back() == '\\' ? "" : "\\") + "output.dat";
    }
    return path.size() < kSettingsValueBufferSize ? path : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& key = KeyFolder();
    FuzzedDataProvider input(data, size);
    const std::string location = input.ConsumeRandomLengthString(600);
    const std::string exchange = input.ConsumeRandomLengthString(600);
    const std::string name = input.ConsumeRandomLengthString(40);
    fuzz_support::WriteBytes(key + "/LocationPath", location.data(), location.size());
    fuzz_support::WriteBytes(key + "/ExchangePath", exchange.data(), exchange.size());

    HKEY opened = nullptr;
    FUZZ_EXPECT(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_READ, &opened) == ERROR_SUCCESS);
    CheckQuery(opened, "LocationPath", location, 0);
    CheckQuery(opened, "locationpath", location, input.ConsumeIntegralInRange<DWORD>(1, 700));
    CheckQuery(opened, "LocationPath", location, static_cast<DWORD>(location.size()) + 1);
    CheckQuery(opened, "ExchangePath", exchange, kSettingsValueBufferSize);

    // Only the two values exist: any other name finds nothing, wherever it points.
    const char* cname = name.c_str();
    DWORD offered = 64;
    BYTE unused[64];
    LSTATUS status = RegQueryValueExA(opened, cname, nullptr, nullptr, unused, &offered);
    const bool known = strcasecmp(cname, "LocationPath") == 0 || strcasecmp(cname, "ExchangePath") == 0;
    FUZZ_EXPECT(known || status == ERROR_FILE_NOT_FOUND);
    FUZZ_EXPECT(RegCloseKey(opened) == ERROR_SUCCESS);

    // Any key path opens a folder of HKEY_LOCAL_MACHINE or nothing.
    HKEY other = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, cname, 0, KEY_READ, &other) == ERROR_SUCCESS) {
        DWORD outside = 64;
        FUZZ_EXPECT(RegQueryValueExA(other, "Outside", nullptr, nullptr, unused, &outside) == ERROR_FILE_NOT_FOUND);
        RegCloseKey(other);
    }

    ReadLibrarySettings();
    std::string library;
    FUZZ_EXPECT(std::memchr(LibraryPath, '\0', sizeof LibraryPath) != nullptr);
    FUZZ_EXPECT(LibraryPath == (SettingsText(location, &library) ? library : std::string("drovik.dll")));
    FUZZ_EXPECT(OutputDatPath == ExpectedOutputPath(exchange));
    return 0;
}
