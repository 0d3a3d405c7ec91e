#include "tests/bridge/fenwa_process.h"

#include <cstdio>

namespace bridge_tests {

using test_support::Cp1251;

namespace {

std::string ChequeText(const std::string& amount) { return "ЧЕК\r\nОПЛАТА\r\nСУММА: " + amount + "\r\nОДОБРЕНО\r\n"; }

}  // namespace

std::string SimulatorCheque(const std::string& amount) { return Cp1251(ChequeText(amount)); }

std::string SpoolEntry(const std::string& amount) { return Cp866(ChequeText(amount)) + "\r\n$\r\n\r\n"; }

std::string ApprovedPrev(const std::string& amount) {
    return "0\r\nAPPROVED\r\n400000******0002\r\n" + amount + "\r\n";
}

std::string OperationRequest(int operation, const std::string& amount, const std::string& currency) {
    UserAuthIntShort record = ZeroRequest();
    record.operType = operation;
    SetText(record.amount, amount);
    SetText(record.currency, currency);
    return RecordBytes(record);
}

std::string ScenarioBytes(const std::string& bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        text += escape;
    }
    return text;
}

void FenwaRun::SetUp() {
    program = test_support::ProgramPath("Fenwa");
    chequeFile = workspace.Path("exchange/cheque.txt");
    responseFile = workspace.Path("exchange/response.txt");
    workspace.SetLibrarySetting("LocationPath", test_support::SimulatorLibrary());
    workspace.SetLibrarySetting("IniPath", workspace.Path("ini"));
    workspace.SetLibrarySetting("ExchangePath", workspace.Path("exchange"));
    workspace.WriteFile("ini/cashreg.ini", "# till 1\r\nCHEQ_FILE=cheque.txt\r\n");
    workspace.WriteFile("ini/currency.def", "643\r\n");
    Scenario();
}

void FenwaRun::Scenario(const std::string& lines) const {
    workspace.WriteScenario("cheque.file=" + chequeFile + "\n" + lines);
}

test_support::ProcessResult FenwaRun::Run(const std::vector<std::string>& arguments,
                                          const std::map<std::string, std::string>& variables) {
    std::map<std::string, std::string> environment = workspace.Environment();
    if (!responseFile.empty()) environment["RESPONSE_FILE_NAME"] = responseFile;
    if (!libraryDirectory.empty()) environment["LD_LIBRARY_PATH"] = libraryDirectory;
    for (const auto& [name, value] : variables) environment[name] = value;
    return test_support::RunProcess(program, arguments, environment, workspace.Path("work"));
}

}  // namespace bridge_tests
