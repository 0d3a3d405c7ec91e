/*
 * Gives a test a throwaway directory tree under /tmp and reads back what programs leave in it. The
 * constructor sets root_, and the file methods resolve their relative names through Path().
 * Registry values are plain files, which SetLibrarySetting writes by way of SetRegistryValue and
 * WriteFile. Environment() carries the paths to child programs; SimulatorCalls and SimulatorRecord
 * read the record folder afterwards.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/library_settings.h"
#include "tests/support/test_support.h"

namespace test_support {

namespace fs = std::filesystem;

Workspace::Workspace() {
    // mkdtemp overwrites the six X's in place, so this has to be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/drovik-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a workspace under /tmp");
    root_ = pattern;
    for (const char* folder : {"registry", "work", "exchange", "record"}) fs::create_directory(Path(folder));
}

Workspace::~Workspace() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, which from a
    // destructor would end the whole test program.
    fs::remove_all(root_, ignored);
}

std::string Workspace::Path(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void Workspace::WriteFile(const std::string& relative, const std::string& bytes) const {
    const fs::path path = Path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

std::string Workspace::ReadFile(const std::string& relative) const {
    std::ifstream file(Path(relative), std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "missing file " << Path(relative);
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Workspace::Exists(const std::string& relative) const {
    std::error_code ignored;
    return fs::exists(Path(relative), ignored);
}

std::string Workspace::RegistryValueFile(const std::string& keyPath, const std::string& valueName) const {
    std::string folders = keyPath;
    for (char& c : folders) {
        if (c == '\\') c = '/';
    }
    return "registry/HKEY_LOCAL_MACHINE/" + folders + "/" + valueName;
}

void Workspace::SetRegistryValue(const std::string& keyPath, const std::string& valueName,
                                 const std::string& bytes) const {
    // An empty name would make the path end in a slash and so name the key's folder, not a file.
    if (valueName.empty()) {
        ADD_FAILURE() << "a registry value needs a name here";
        return;
    }
    WriteFile(RegistryValueFile(keyPath, valueName), bytes);
}

void Workspace::SetLibrarySetting(const std::string& valueName, const std::string& text) const {
    // The terminating NUL is stored as part of the value: "30" becomes three bytes.
    SetRegistryValue(kLibrarySettingsKey, valueName, text + '\0');
}

std::string Workspace::ScenarioPath() const { return Path("scenario.txt"); }

std::string Workspace::RecordDirectory() const { return Path("record"); }

void Workspace::WriteScenario(const std::string& text) const { WriteFile("scenario.txt", text); }

std::vector<std::string> Workspace::SimulatorCalls() const {
    std::vector<std::string> lines;
    // No log means no calls yet; ReadFile would record a test failure here.
    if (!Exists("record/calls.log")) return lines;
    const std::string log = ReadFile("record/calls.log");
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a newline still counts: for "a\nb" the second pass takes end = 3,
        // and start = 4 then ends the loop.
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Workspace::SimulatorRecord(int sequence, const std::string& entry) const {
    char name[32];
    // Zero-padded to three digits: 2 and "ProcessOwFull" read record/002-ProcessOwFull.bin.
    std::snprintf(name, sizeof name, "%03d-", sequence);
    return ReadFile("record/" + std::string(name) + entry + ".bin");
}

std::map<std::string, std::string> Workspace::Environment() const {
    return {
        {"REGISTRY_DIR", Path("registry")},
        {"DROVIK_SIM_SCENARIO", ScenarioPath()},
        {"DROVIK_SIM_RECORD_DIR", RecordDirectory()},
    };
}

}  // namespace test_support
