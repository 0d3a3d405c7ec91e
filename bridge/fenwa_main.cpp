// Fenwa: the bridge between a cash register and the payment library. One command
// word per run, its data in environment variables, the answer in a response file.
#include <cstring>

#include "bridge/cheque_spool.h"
#include "bridge/command_flow.h"
#include "bridge/setup.h"
#include "platform/win32.h"

// Runs one command from start to finish. The registry settings come first because the ini file's
// path is built from them, and the library must load before the command word is looked at. A
// commit returns before a request is built, and cancel skips FillRequest. The remaining commands
// fill the request and reach RunOperation, unless an endofday is refused.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    OpenLog();
    WriteLogLine(commandLine);
    ReadLibrarySettingsWithIniPath();
    ReadCashRegisterIni();
    if (LoadAuthLibrary() != 0) {
        WriteLogLine("Drovik.dll not found");
        WriteLogLine(kLogRule);
        CloseLog();
        return 0;
    }
    if (HasWord(commandLine, "commit")) {
        CloseLog();
        return CommitPendingSale();
    }

    UserAuthIntShort request;
    // ReverseSalesOfAnotherReceipt and CancelPendingSales get this record without FillRequest
    // having run, so it must not carry stack leftovers.
    std::memset(&request, 0, sizeof request);
    if (HasWord(commandLine, "authorize")) ReverseSalesOfAnotherReceipt(&request);
    char amount[kAmountBufferSize];
    ReadPaymentInputs(amount);

    if (HasWord(commandLine, "cancel")) {
        CancelPendingSales(&request);
        CloseLog();
    } else {
        if (FillRequest(&request, amount, commandLine) == -1) {
            WriteLogLine("ParseEVars Error");
            CloseLog();
            return -1;
        }
        UserAuthIntShort retryRecord;
        if (HasWord(commandLine, "endofday") && RefuseEndOfDay(&retryRecord)) {
            CloseLog();
            return 0;
        }
        RunOperation(&request, commandLine);
    }
    ReplaceChequeWithSpool();
    FreeLibrary(LibraryHandle);
    return 0;
}
