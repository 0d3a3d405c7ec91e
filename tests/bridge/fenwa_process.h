// Fenwa run as a process the way a cash register starts it: a command word, the data
// in environment variables, in a working folder of its own against the simulator.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/bridge/bridge_test_support.h"

namespace bridge_tests {

const std::string kApproved = "RESPONSE_CODE=0\r\nRESPONSE_MESSAGE=APPROVED\r\n";
const std::string kLogRuleLine = "***********\r\n";
const std::string kDefaultRrn = "612345678901";
const std::string kDefaultAuthCode = "A1B2C3";

// The simulator's receipt for an amount, in CP1251 as it writes it.
std::string SimulatorCheque(const std::string& amount);
// That receipt as one spool entry: in CP866, with the separator.
std::string SpoolEntry(const std::string& amount);
// prev after an approved sale of the simulator's default answer.
std::string ApprovedPrev(const std::string& amount);
// The request of a sale, refund or report: operation, amount and currency only.
std::string OperationRequest(int operation, const std::string& amount, const std::string& currency);
// Bytes as a scenario value: every byte as \xNN.
std::string ScenarioBytes(const std::string& bytes);

class FenwaRun : public ::testing::Test {
protected:
    void SetUp() override;

    // Replaces the scenario; the simulator always writes its receipt to the cheque file.
    void Scenario(const std::string& lines = "") const;
    test_support::ProcessResult Run(const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& variables = {});
    // As Run, but with the file-creation mask `umask` and, under root, as the user
    // nobody: root passes every permission bit, so a file the program may not write
    // stops only a user without it. That user runs a copy of the program against a copy
    // of the simulator, both in the workspace, which is opened to it first.
    test_support::ProcessResult RunRestricted(const std::vector<std::string>& arguments, const std::string& umask);

    std::string Work(const std::string& name) const { return workspace.ReadFile("work/" + name); }
    bool InWork(const std::string& name) const { return workspace.Exists("work/" + name); }
    std::string Response() const { return workspace.ReadFile("exchange/response.txt"); }
    bool Responded() const { return workspace.Exists("exchange/response.txt"); }
    void ForgetResponse() const { std::remove(workspace.Path("exchange/response.txt").c_str()); }
    std::string Cheque() const { return workspace.ReadFile("exchange/cheque.txt"); }
    bool HasCheque() const { return workspace.Exists("exchange/cheque.txt"); }
    std::vector<std::string> Calls() const { return workspace.SimulatorCalls(); }
    // The request of the N-th library call, counted over all runs of the test.
    std::string Request(int call) const { return workspace.SimulatorRecord(call, "ProcessOw"); }

    std::map<std::string, std::string> Environment(const std::map<std::string, std::string>& variables) const;
    void OpenWorkspaceToOthers() const;
    // A copy of `file` in the workspace's programs/ folder; its path.
    std::string CopyToWorkspace(const std::string& file) const;

    test_support::Workspace workspace;
    std::string program;
    std::string chequeFile;          // where the simulator writes its receipt
    std::string responseFile;        // RESPONSE_FILE_NAME; not set when empty
    std::string libraryDirectory;    // LD_LIBRARY_PATH when not empty
};

}  // namespace bridge_tests
