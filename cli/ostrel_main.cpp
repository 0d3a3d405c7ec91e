// Ostrel: one payment operation or service query through the payment library per
// run, its answer in output.dat in the exchange directory.
#include <cstring>

#include "cli/basket.h"
#include "cli/library_binding.h"
#include "cli/record_dumps.h"
#include "cli/result_files.h"
#include "cli/run_state.h"
#include "cli/service_queries.h"
#include "cli/switches.h"
#include "platform/exception_guard.h"
#include "platform/win32.h"

namespace {

// Whatever the library or the basket callback throws is swallowed: the run goes on
// to its files with the record as it then stands. -1 only when PosInit refused.
int RunOperationOrQuery(UserAuthInt& record) {
    int result = 0;
    platform::EndedByException([&] {
        if (!GoodsFilePath.empty()) LibraryEntries.SetBasketOfGoodsCBEntry(LoadBasketOfGoods);
        if (ServiceQuery != ServiceQueryKind::None) {
            result = RunServiceQuery(ServiceQuery, record);
        } else {
            LibraryEntries.ProcessOwFullEntry(&record, kUserAuthIntFullSize);
        }
    });
    return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    ReadLibrarySettings();
    if (BindAuthLibrary() == -1) return 0;

    UserAuthInt record;
    std::memset(&record, 0, sizeof record);
    int parsed = ParseSwitches(record, commandLine);
    if (parsed == -2) return 0;
    if (parsed < 0) {
        MessageBoxA(nullptr, MessageText, "ERROR", MB_OK);
        return -1;
    }

    if (RunOperationOrQuery(record) == -1) return -1;
    if (ServiceQuery == ServiceQueryKind::None) {
        AddOperationResults(record);
        WriteResultFiles();
    }
    if (DebugMode) WriteRecordDumps(record);
    FreeLibrary(LibraryHandle);
    return 0;
}
