/*
 * Runs the program under test as a child process and builds the byte strings that tests compare
 * with its files and requests. SetUp fixes the paths, points the library setting at the simulator
 * and writes the ini files before the first run. A run then merges the workspace's environment
 * with the test's variables and starts in the work folder, so state passes between runs through
 * the workspace's files. A restricted run first copies the program and the simulator into the
 * workspace, opens it to others and goes through a shell that sets the mask.
 */
#include "tests/bridge/fenwa_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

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
    // Fields not set here keep what ZeroRequest gave them, so comparing the whole record also
    // shows a field that the program filled unexpectedly.
    UserAuthIntShort record = ZeroRequest();
    record.operType = operation;
    SetText(record.amount, amount);
    SetText(record.currency, currency);
    return RecordBytes(record);
}

std::string ScenarioBytes(const std::string& bytes) {
    std::string text;
    // The unsigned type matters: a signed char holding 0xCE would be widened to a negative int and
    // print as \xFFFFFFCE, cut off by the buffer, instead of \xCE.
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
    // Must follow the assignment of chequeFile, whose path goes into the scenario's first line.
    Scenario();
}

void FenwaRun::Scenario(const std::string& lines) const {
    workspace.WriteScenario("cheque.file=" + chequeFile + "\n" + lines);
}

std::map<std::string, std::string> FenwaRun::Environment(const std::map<std::string, std::string>& variables) const {
    std::map<std::string, std::string> environment = workspace.Environment();
    if (!responseFile.empty()) environment["RESPONSE_FILE_NAME"] = responseFile;
    if (!libraryDirectory.empty()) environment["LD_LIBRARY_PATH"] = libraryDirectory;
    // Applied last, so a test's own variable wins over the workspace's and over the two set above.
    for (const auto& [name, value] : variables) environment[name] = value;
    return environment;
}

test_support::ProcessResult FenwaRun::Run(const std::vector<std::string>& arguments,
                                          const std::map<std::string, std::string>& variables) {
    return test_support::RunProcess(program, arguments, Environment(variables), workspace.Path("work"));
}

// Every folder open to all; every file readable and writable by all, as a user's own
// files are to that user, and a program also runnable. The simulator's log is made
// beforehand, so that its appends do not depend on the mask.
void FenwaRun::OpenWorkspaceToOthers() const {
    if (!workspace.Exists("record/calls.log")) workspace.WriteFile("record/calls.log", "");
    ::chmod(workspace.Root().c_str(), 0755);
    // The iterator does not yield the root itself, which is why the root gets its own chmod first.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace.Root())) {
        const bool runnable = (entry.status().permissions() & std::filesystem::perms::owner_exec) !=
                              std::filesystem::perms::none;
        ::chmod(entry.path().c_str(), entry.is_directory() || runnable ? 0777 : 0666);
    }
}

// The build tree may lie where only its owner can enter (a checkout in a home folder of
// mode 0700), so another user gets its own copy.
std::string FenwaRun::CopyToWorkspace(const std::string& file) const {
    const std::string copy = workspace.Path("programs/" + std::filesystem::path(file).filename().string());
    std::filesystem::create_directories(workspace.Path("programs"));
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

test_support::ProcessResult FenwaRun::RunRestricted(const std::vector<std::string>& arguments, const std::string& umask) {
    const std::string restrictedProgram = CopyToWorkspace(program);
    workspace.SetLibrarySetting("LocationPath", CopyToWorkspace(test_support::SimulatorLibrary()));
    // Comes after both copies, because it changes the mode only of what exists at this moment.
    OpenWorkspaceToOthers();
    // After -c and the script, sh takes the next argument as $0 and the rest as "$@", so the
    // program's path must directly follow the script. With exec the program replaces the shell,
    // and its exit status or signal reaches the caller unchanged.
    std::vector<std::string> command = {"-c", "umask " + umask + " && exec \"$0\" \"$@\"", restrictedProgram};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (::geteuid() != 0) return test_support::RunProcess("sh", command, Environment({}), workspace.Path("work"));
    // Inserted in front of "-c", so the line reads setpriv, its options, sh, -c, script.
    command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "sh"});
    return test_support::RunProcess("setpriv", command, Environment({}), workspace.Path("work"));
}

}  // namespace bridge_tests
