/*
 * Moves five path strings between a LibrarySettings object and the registry. Loading is lenient
 * and saving is strict: an unreadable value is skipped, while the first failed write ends the
 * save. Failures are turned into text from the status the registry call returned, and each path
 * that opened the key closes it.
 */
#include "config/library_settings.h"

#include "common/library_settings.h"
#include "platform/win32.h"

namespace {

constexpr DWORD kUserDefaultLanguage = 0x0400;
constexpr DWORD kSystemMessageBufferSize = 256;

// The system's own text, as written; an error it has no text for (or none that
// fits) still gets a line the user can quote.
std::string SystemMessageText(LSTATUS code) {
    char buffer[kSystemMessageBufferSize] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(code),
                                  kUserDefaultLanguage, buffer, sizeof buffer, nullptr);
    // Zero means no text was produced; code 5, for instance, would then read "Unknown error 5".
    if (length == 0) {
        return "Unknown error " + std::to_string(code);
    }
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

void ReadValue(HKEY key, const char* name, std::string& field) {
    // One byte more than is offered to the registry, and zero-filled, so the text ends even if the
    // stored value has no terminator.
    char buffer[kSettingsValueBufferSize + 1] = {};
    DWORD type = REG_NONE;
    DWORD size = kSettingsValueBufferSize;
    // A missing value, or one longer than 260 bytes, ends here with the field unchanged.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS) {
        return;
    }
    // The last byte is the terminator's place, whatever the value holds there.
    if (size > 0) {
        // A stored "C:\A" has size 5 with its terminator, so index 4 is cleared and all four
        // characters stay. A size of 0 skips this and gives an empty field.
        buffer[(size < kSettingsValueBufferSize ? size : kSettingsValueBufferSize) - 1] = '\0';
    }
    field = buffer;
}

LSTATUS WriteValue(HKEY key, const char* name, const std::string& text) {
    // The size counts the terminator, as REG_SZ expects: seven characters are written as 8 bytes
    // and an empty string as 1. The longest text that ReadValue can bring back is 259 characters.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

}  // namespace

bool LibrarySettings::LoadFromRegistry(std::string& error) {
    HKEY key = nullptr;
    LSTATUS status =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, KEY_READ | kLibrarySettingsView, &key);
    if (status != ERROR_SUCCESS) {
        error = SystemMessageText(status);
        return false;
    }
    // The results are not reported, so a key with no values at all still loads successfully.
    ReadValue(key, "IniPath", IniPath);
    ReadValue(key, "DialogsPath", DialogsPath);
    ReadValue(key, "WorkPath", WorkPath);
    ReadValue(key, "ExchangePath", ExchangePath);
    ReadValue(key, "LocationPath", LocationPath);
    RegCloseKey(key);
    return true;
}

bool LibrarySettings::SaveToRegistry(std::string& error) const {
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise. Write access under HKEY_LOCAL_MACHINE
    // normally needs administrator rights; without them the failure shows up here.
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLibrarySettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | kLibrarySettingsView, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        error = SystemMessageText(status);
        return false;
    }
    // Holds references, not copies, which is fine because the table lives only for this call. Its
    // order is the order of writing.
    const struct {
        const char* name;
        const std::string& text;
    } values[] = {
        {"LocationPath", LocationPath}, {"IniPath", IniPath},         {"WorkPath", WorkPath},
        {"ExchangePath", ExchangePath}, {"DialogsPath", DialogsPath},
    };
    // If WorkPath fails, for example, LocationPath and IniPath are already stored and the last two
    // are not attempted.
    for (const auto& value : values) {
        status = WriteValue(key, value.name, value.text);
        if (status != ERROR_SUCCESS) {
            error = SystemMessageText(status);
            RegCloseKey(key);
            return false;
        }
    }
    RegCloseKey(key);
    return true;
}
