// The scenario file that steers the simulator, read afresh on every call.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace drovik_sim {

class Scenario {
public:
    // The file named by DROVIK_SIM_SCENARIO; empty when unset or unreadable.
    static Scenario Load();
    static Scenario Parse(const std::string& text);

    std::optional<std::string> Text(const std::string& key) const;
    // Absent when the key is missing or its value is not a whole decimal number.
    std::optional<long long> Integer(const std::string& key) const;

    const std::map<std::string, std::string>& Values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

// C-style escapes: \n \r \t \\ \0 \xNN. Absent on a malformed escape.
std::optional<std::string> Unescape(const std::string& text);

// Whole-string decimal with optional sign and surrounding blanks.
std::optional<long long> ParseInteger(const std::string& text);

}  // namespace drovik_sim
