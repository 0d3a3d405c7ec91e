// The configuration tool's copy of the five library settings, moved to and from the
// library settings key under HKEY_LOCAL_MACHINE.
#pragma once

#include <string>

struct LibrarySettings {
    std::string LocationPath;
    std::string IniPath;
    std::string DialogsPath;
    std::string WorkPath;
    std::string ExchangePath;

    // True when the key opens, whatever values it holds; a value that cannot be read
    // leaves its field as it was. On failure `error` becomes the system's text.
    bool LoadFromRegistry(std::string& error);
    // Creates the key where missing and writes all five values; false at the first
    // failure, with the values written before it kept. `error` as above.
    bool SaveToRegistry(std::string& error) const;
};
