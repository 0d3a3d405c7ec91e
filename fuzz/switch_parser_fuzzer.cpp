// Any command line through the switch parser: no overrun of the record or of the
// run-wide values, however long the line or its values.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/run_state.h"
#include "cli/switches.h"
#include "fuzz/fuzz_support.h"

namespace {

void ResetRunState() {
    DebugMode = false;
    ServiceQuery = ServiceQueryKind::None;
    GoodsFilePath.clear();
    std::memset(PinKey, 0, sizeof PinKey);
    PinMasterKey = '\0';
    std::memset(MessageText, 0, sizeof MessageText);
}

// The value of a switch as the command line gives it: after its first occurrence, up
// to the next blank.
std::string_view ValueOf(std::string_view line, std::string_view switchText) {
    std::size_t at = line.find(switchText);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + switchText.size());
    return rest.substr(0, rest.find(' '));
}

// A value that fits its field is there, NUL-padded; one that does not leaves the
// field all zero.
template <std::size_t Width>
void ExpectTakenWhole(const char (&field)[Width], std::string_view line, std::string_view switchText) {
    std::string_view value = ValueOf(line, switchText);
    std::string expected(Width, '\0');
    if (value.size() <= Width) expected.replace(0, value.size(), value);
    FUZZ_EXPECT(std::memcmp(field, expected.data(), Width) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string commandLine(reinterpret_cast<const char*>(data), size);
    // The command line is a C string: it ends at its first NUL.
    commandLine.resize(std::strlen(commandLine.c_str()));
    // The usage screen only prints its fixed text; it is left to the process tests.
    if (commandLine.empty() || commandLine.find("/?") != std::string::npos) return 0;

    ResetRunState();
    UserAuthInt record;
    std::memset(&record, 0, sizeof record);
    int result = ParseSwitches(record, commandLine.c_str());

    const bool hasOperation =
        commandLine.find("/o") != std::string::npos || commandLine.find("/g") != std::string::npos;
    FUZZ_EXPECT(result == (hasOperation ? 0 : -1));
    if (result != 0) return 0;
    FUZZ_EXPECT(GoodsFilePath.size() < kSwitchValueBufferSize);
    FUZZ_EXPECT(std::strlen(PinKey) <= static_cast<std::size_t>(kPinKeyMaxLength));
    FUZZ_EXPECT(DebugMode == (commandLine.find("/debug") != std::string::npos));
    ExpectTakenWhole(record.amount, commandLine, "/a");
    ExpectTakenWhole(record.rrn, commandLine, "/r");
    ExpectTakenWhole(record.currency, commandLine, "/c");
    return 0;
}
