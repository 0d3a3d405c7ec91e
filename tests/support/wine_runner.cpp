/*
 * Runs Windows programs under Wine and reduces what they leave behind to the kind of result a
 * native run gives. RunUnderWine takes the prefix lock, starts the server, imports the case's
 * registry, runs the program with the relay trace on and boils that trace down to message box
 * lines. ImportIntoRegistry writes a REGEDIT4 file, has reg.exe load it and compares a listing
 * read back with what was meant. Preparatory Wine programs go through RunWineStep, which collects
 * their output in a temporary file, while the tested program runs through RunProcess directly. The
 * server has to be up before an import or a read-back.
 */
#include "tests/support/wine_runner.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

namespace test_support {

namespace fs = std::filesystem;

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise be visible in this file alone.
const char kRussianLocale[] = "ru_RU.UTF-8";

namespace {

// One test at a time owns the shared prefix, since all of them use one registry key.
class PrefixLock {
public:
    // The prefix folder must exist, but the lock file is made on first use. O_CLOEXEC keeps child
    // processes from inheriting the descriptor; a Wine process that outlived the test would
    // otherwise go on holding the lock.
    explicit PrefixLock(const std::string& prefix)
        : descriptor_(::open((prefix + "/.drovik-tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        // flock waits without a time limit until the present holder lets go. The lock belongs to
        // this one open of the file, so a second PrefixLock on the same prefix in the same thread
        // would wait for ever.
        if (descriptor_ < 0 || ::flock(descriptor_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << prefix;
    }
    ~PrefixLock() {
        // Closing the descriptor also releases the lock, as no other descriptor shares this open
        // of the file.
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    PrefixLock(const PrefixLock&) = delete;
    PrefixLock& operator=(const PrefixLock&) = delete;

private:
    int descriptor_;
};

// Gives an empty string for a file that cannot be opened, the same as for an empty file.
std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string HexList(const std::string& bytes) {
    std::string list;
    char hex[4];
    // The byte must be unsigned: a signed 0xE0 would be widened to a negative int and printed as
    // ffffffe0. The bytes 41 00 become "41,00".
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        if (!list.empty()) list += ',';
        list += hex;
    }
    return list;
}

// "software\..." lands under Wow6432Node, where a 32-bit program's HKLM\Software is.
std::string KeyIn32BitView(const fs::path& relative) {
    std::string key = "HKEY_LOCAL_MACHINE";
    bool first = true;
    for (const fs::path& part : relative) {
        key += "\\" + part.string();
        // Only the first folder is tested, whatever its case, and its spelling is kept:
        // software/Valto/Software becomes HKEY_LOCAL_MACHINE\software\Wow6432Node\Valto\Software.
        if (first && strcasecmp(part.c_str(), "software") == 0) key += "\\Wow6432Node";
        first = false;
    }
    return key;
}

// The type noted in decimal beside the value, in hex as a registry file writes it.
std::string ValueType(const fs::path& key, const std::string& name) {
    const fs::path typeFile = key / ".regtypes" / name;
    // A value without a noted type is taken as type 1, plain text.
    if (!fs::exists(typeFile)) return "1";
    char hex[16];
    // The number is converted, not copied: a noted 11 becomes "b". strtoul stops at the first
    // character that is no digit, so a line break after the number does no harm.
    std::snprintf(hex, sizeof hex, "%lx", std::strtoul(ReadBytes(typeFile).c_str(), nullptr, 10));
    return hex;
}

void AddKey(const fs::path& root, const fs::path& key, RegistryChanges& changes) {
    // Looking the key up also creates it, so a folder without values is still imported as an empty
    // key. The reference stays valid while the recursion below adds more keys, because a std::map
    // does not move its elements.
    std::map<std::string, std::string>& values = changes.keys[KeyIn32BitView(fs::relative(key, root))];
    for (const fs::directory_entry& entry : fs::directory_iterator(key)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory()) {
            // The file's name is the value's name and its bytes are the content as they stand,
            // with no NUL added, unlike in SetText.
            values[name] = "hex(" + ValueType(key, name) + "):" + HexList(ReadBytes(entry.path()));
        } else if (strcasecmp(name.c_str(), ".regtypes") != 0) {
            // Folders are subkeys, except .regtypes, which holds the types that ValueType looks
            // up.
            AddKey(root, entry.path(), changes);
        }
    }
}

// Wine names every kind of exception that ends a process: "wine: Unhandled page fault
// on ...", "wine: Unhandled illegal instruction ...", or its debugger's "Unhandled
// exception: ...".
bool EndedAbnormally(const std::string& trace) {
    // "terminate called" is how the GNU C++ runtime reports an exception nobody caught; the other
    // two texts come from Wine.
    return trace.find("terminate called") != std::string::npos ||
           trace.find("Unhandled exception") != std::string::npos ||
           trace.find("wine: Unhandled ") != std::string::npos;
}

// One argument of a relay line from `at`: an address, then the text in quotes unless
// the address is NULL. Returns false when the text is NULL.
bool RelayText(const std::string& line, std::size_t& at, std::string& text) {
    text.clear();
    // Whichever comes first decides: a quote means there is a text, while a comma or bracket means
    // the argument ended after a bare address, so it is NULL.
    std::size_t quote = line.find_first_of("\",)", at);
    if (quote == std::string::npos || line[quote] != '"') {
        // `at` is left just past the separator, or at the line's end, so the caller can read the
        // next argument from there in either case.
        at = quote == std::string::npos ? line.size() : quote + 1;
        return false;
    }
    // The steps below rely on `quote` now standing just past the closing quote.
    text = ReadQuoted(line, quote);
    // A text longer than the trace shows ends in "..." after its quote.
    if (line.compare(quote, 3, "...") == 0) text += "...";
    // The search starts behind the closing quote, so a comma inside the text is not taken for the
    // end of the argument.
    at = line.find(',', quote);
    at = at == std::string::npos ? line.size() : at + 1;
    return true;
}

}  // namespace

std::map<std::string, std::string> WineSettings() {
    // Stays empty when env.sh cannot be opened; RunUnderWine takes an empty map to mean that Wine
    // is not set up.
    std::map<std::string, std::string> settings;
    std::ifstream script(std::string(WINE_DIR) + "/env.sh");
    const std::string keyword = "export ";
    for (std::string line; std::getline(script, line);) {
        const std::size_t equals = line.find('=');
        // Lines of other forms are skipped. The keyword holds no "=", so in an accepted line the
        // "=" lies behind it and the length computed below cannot wrap round.
        if (line.compare(0, keyword.size(), keyword) != 0 || equals == std::string::npos) continue;
        // The split is at the first "=", so the value may contain more of them. It is taken
        // literally: the shell's quotes and $ variables are not interpreted.
        settings[line.substr(keyword.size(), equals - keyword.size())] = line.substr(equals + 1);
    }
    // Wine takes its code pages from the locale: 1251 and 866, as on the cash
    // registers' Russian Windows.
    if (!settings.empty()) settings["LC_ALL"] = kRussianLocale;
    return settings;
}

std::string QuotedRegName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

ProcessResult RunWithoutPipes(const std::vector<std::string>& command,
                              const std::map<std::string, std::string>& environment,
                              const std::string& workingDirectory, const std::string& log, int timeoutSeconds) {
    // "sh" fills $0 and the log's path $1; after the shift "$@" is exactly the command, with no
    // second round of quoting. exec puts the command in the shell's place, so the exit status and
    // a kill on time-out concern the command itself.
    std::vector<std::string> shell = {"-c", "log=$1; shift; exec \"$@\" </dev/null >\"$log\" 2>&1", "sh", log};
    shell.insert(shell.end(), command.begin(), command.end());
    return RunProcess("/bin/sh", shell, environment, workingDirectory, timeoutSeconds);
}

std::string WineProgramInPrefix(const std::string& prefix, const std::string& file) {
    return prefix + "/drive_c/windows/" + file;
}

std::string WindowsPath(const std::string& posixPath) {
    // The path must be absolute: "a/b" would become "Z:a\b", which Windows reads relative to the
    // drive's current folder.
    std::string path = "Z:" + posixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

ProcessResult RunWithCommandLine(const std::string& program, const std::string& commandLine,
                                 const std::map<std::string, std::string>& environment,
                                 const std::string& workingDirectory, const std::string& heldOpen) {
    char name[] = "/tmp/drovik-command-line.XXXXXX";
    const int descriptor = ::mkstemp(name);
    // A short write counts as a failure too, since the program would then be started with a
    // truncated command line.
    if (descriptor < 0 || ::write(descriptor, commandLine.data(), commandLine.size()) !=
                              static_cast<ssize_t>(commandLine.size())) {
        ADD_FAILURE() << "cannot write the command line to " << name;
    }
    if (descriptor >= 0) ::close(descriptor);
    // start_exact is handed the name of the file that holds the command line, so the line's quotes
    // and spaces do not pass through argument handling on the way.
    std::vector<std::string> arguments = {WindowsPath(program), WindowsPath(name)};
    // The third argument is left out, not passed empty, when no file is to be held open.
    if (!heldOpen.empty()) arguments.push_back(WindowsPath(heldOpen));
    ProcessResult result = RunProcess(ProgramPath("start_exact"), arguments, environment, workingDirectory);
    ::unlink(name);
    return result;
}

void RegistryChanges::SetText(const std::string& key, const std::string& name, const std::string& text) {
    // Adding '\0' appends a real NUL byte, which HexList writes as a final "00". An earlier value
    // of the same name is replaced.
    keys[key][name] = "hex(1):" + HexList(text + '\0');
}

std::string RegistryChanges::File() const {
    std::string file = "REGEDIT4\n\n";
    // The removals have to come first, because the file is applied from top to bottom: "[-K]"
    // after "[K]" would delete the values just written.
    for (const std::string& key : removed) file += "[-" + key + "]\n";
    for (const auto& [key, values] : keys) {
        // The line is written for a key without values as well; "[K]" on its own creates the empty
        // key.
        file += "\n[" + key + "]\n";
        for (const auto& [name, content] : values) file += QuotedRegName(name) + "=" + content + "\n";
    }
    return file;
}

RegistryChanges RegistryImport(const std::string& registryDirectory) {
    RegistryChanges changes;
    // Removed even when there is no registry folder to import, so that a case without settings
    // does not see those of the case before it.
    changes.removed = {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Valto"};
    const fs::path root = fs::path(registryDirectory) / "HKEY_LOCAL_MACHINE";
    std::error_code error;
    // The form with an error code reports a missing folder as false, where the plain form may
    // throw.
    if (registryDirectory.empty() || !fs::is_directory(root, error)) return changes;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        // Files directly in the root folder are passed over; only its folders become keys.
        if (entry.is_directory()) AddKey(root, entry.path(), changes);
    }
    return changes;
}

std::vector<MessageBoxCall> MessageBoxCalls(const std::string& relayTrace) {
    const std::string call = ":Call user32.MessageBoxA(";
    std::vector<MessageBoxCall> calls;
    std::istringstream lines(relayTrace);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t found = line.find(call);
        if (found == std::string::npos) continue;
        // In "(00020094,14002a0e4 "Saved",14002a0e1 "OK",00000040)" this comma ends 00020094. The
        // two RelayText calls then read "Saved" and "OK", each moving `at` past its comma, and
        // 00000040 is left for the type.
        std::size_t at = line.find(',', found);  // past the owner window
        at = at == std::string::npos ? line.size() : at + 1;
        MessageBoxCall box;
        // The result is not needed here: a NULL text leaves box.text empty.
        RelayText(line, at, box.text);
        if (!RelayText(line, at, box.caption)) box.caption = "Error";
        // `at` is never beyond the line's end, so substr cannot throw; without a closing bracket
        // the type is the rest of the line.
        box.type = line.substr(at, line.find(')', at) - at);
        calls.push_back(box);
    }
    return calls;
}

std::string MessageBoxesFromRelay(const std::string& relayTrace) {
    std::string boxes;
    for (const MessageBoxCall& box : MessageBoxCalls(relayTrace)) boxes += box.caption + ": " + box.text + "\n";
    return boxes;
}

namespace {

// What ended a process, for a failure message.
std::string Outcome(const ProcessResult& result) {
    // The first match wins, so a result marked both timed out and signaled is reported as timed
    // out.
    if (result.timedOut) return "did not finish and was killed";
    if (result.signaled) return "ended by signal " + std::to_string(result.signal);
    return "exit code " + std::to_string(result.exitCode);
}

// The limit of one RunWineStep. ImportIntoRegistry runs two of them, the import and the read-back,
// so it may take twice as long.
constexpr int kStepSeconds = 60;
// The start waits up to 300 s for a new prefix to be made, the stop 40 s for its processes.
constexpr int kServerScriptSeconds = 330;

// The log lies beside the prefix folder, not in it: /a/wine gives /a/wine.server.log.
std::string ServerLog(const std::string& prefix) { return prefix + ".server.log"; }

std::uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // A log that does not exist yet counts as size 0, so everything written once it appears is
    // shown.
    return error ? 0 : size;
}

// What the server of `prefix` wrote to its log from the size `from` on, introduced.
std::string ServerWrote(const std::string& prefix, std::uintmax_t from) {
    std::ifstream log(ServerLog(prefix), std::ios::binary);
    log.seekg(static_cast<std::streamoff>(from));
    const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Empty when the log has not grown, without the introduction, so callers can append the result
    // unconditionally.
    if (lines.empty()) return "";
    return "The Wine server of " + prefix + " wrote meanwhile (" + ServerLog(prefix) + "):\n" + lines;
}

std::string Variable(const std::map<std::string, std::string>& variables, const std::string& name) {
    const auto found = variables.find(name);
    // The failure does not stop the caller, which carries on with an empty value.
    if (found == variables.end()) ADD_FAILURE() << name << " is not set for Wine";
    return found != variables.end() ? found->second : "";
}

// A file in /tmp for a Wine step's output, removed with the object.
class StepLog {
public:
    StepLog() {
        // mkstemp creates the file as it picks the name, so no other process can be given the same
        // one. The descriptor is not needed, because the step opens the file by its path.
        const int descriptor = ::mkstemp(path_);
        if (descriptor >= 0) ::close(descriptor);
    }
    ~StepLog() { ::unlink(path_); }
    // A copy would delete the file when destroyed while the original still used it.
    StepLog(const StepLog&) = delete;
    StepLog& operator=(const StepLog&) = delete;
    std::string Path() const { return path_; }
    std::string Text() const { return ReadBytes(path_); }

private:
    // mkstemp replaces the X's in place, so this has to be a writable array; the template takes 29
    // of the 32 bytes.
    char path_[32] = "/tmp/drovik-wine-step.XXXXXX";
};

// Runs a Wine program that readies the prefix for a case and returns what it wrote;
// one that does not end with exit code 0 fails the case with that and what the
// prefix's server wrote meanwhile.
std::optional<std::string> RunWineStep(const std::string& what, const std::vector<std::string>& command,
                                       const std::map<std::string, std::string>& variables) {
    const std::string prefix = Variable(variables, "WINEPREFIX");
    // Taken before the run, so that a failure shows only what the server added during this step.
    const std::uintmax_t serverLogSize = FileSize(ServerLog(prefix));
    StepLog log;
    const ProcessResult result = RunWithoutPipes(command, variables, prefix, log.Path(), kStepSeconds);
    // The text is read here because the file goes when `log` is destroyed on return.
    if (!result.timedOut && !result.signaled && result.exitCode == 0) return log.Text();
    const std::string wrote = log.Text();
    ADD_FAILURE() << what << ": " << Outcome(result) << "; Wine wrote:\n"
                  << (wrote.empty() ? "(nothing)\n" : wrote) << ServerWrote(prefix, serverLogSize);
    return std::nullopt;
}

bool RunServerScript(const std::string& action, const std::map<std::string, std::string>& variables) {
    const std::string prefix = Variable(variables, "WINEPREFIX");
    const ProcessResult result =
        RunProcess(WINE_SERVER_SCRIPT, {action, prefix}, variables, "/", kServerScriptSeconds);
    if (result.timedOut || result.signaled || result.exitCode != 0) {
        // The macro is joined to the literal beside it, so it must itself be defined as a string
        // literal.
        ADD_FAILURE() << WINE_SERVER_SCRIPT " " << action << " " << prefix << ": " << Outcome(result)
                      << "; it wrote:\n"
                      << result.out << result.err;
        return false;
    }
    return true;
}

// Runs the tests' Windows program `name` (tests/windows, x86-64 build) with a file for
// its output, then `arguments`; what it wrote there.
std::optional<std::string> ProgramOutput(const std::string& name, const std::string& what,
                                         const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::string>& variables) {
    // The program's answer gets a file of its own, passed as the first argument. RunWineStep
    // captures standard output and standard error elsewhere, so Wine's messages cannot mix with
    // the answer.
    StepLog output;
    std::vector<std::string> program = {WindowsProgramPath("x64", name), WindowsPath(output.Path())};
    program.insert(program.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> command = WineCommand(variables, program);
    // What the step printed is dropped; only its success matters here.
    if (!RunWineStep(what, command, variables)) return std::nullopt;
    return output.Text();
}

// Registry keys by path, each with its values by name, as "hex(<type>):<bytes>"; the
// registry's names ignore case, so these are folded to lower case.
using RegistryKeys = std::map<std::string, std::map<std::string, std::string>>;

std::string Folded(std::string name) {
    for (char& c : name) {
        // Only the letters A to Z are folded; all other bytes, Cyrillic ones included, must match
        // exactly.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

bool IsWithin(const std::string& key, const std::string& tree) {
    // The character after the tree's name must be a backslash: with the tree K\Valto, k\valto\A
    // lies within it and K\Valto2 does not.
    return key.size() >= tree.size() && Folded(key.substr(0, tree.size())) == Folded(tree) &&
           (key.size() == tree.size() || key[tree.size()] == '\\');
}

// Returns the first removed tree that holds the key or is the key itself. MeantToBeFound relies on
// its length to know where to stop.
std::optional<std::string> RemovedTreeHolding(const std::string& key, const RegistryChanges& changes) {
    for (const std::string& tree : changes.removed) {
        if (IsWithin(key, tree)) return tree;
    }
    return std::nullopt;
}

// registry_tree's arguments: every removed key with all below it, the values of every
// key written elsewhere.
std::vector<std::string> KeysToReadBack(const RegistryChanges& changes) {
    std::vector<std::string> arguments;
    // The arguments come in pairs, a mode and a key.
    for (const std::string& tree : changes.removed) arguments.insert(arguments.end(), {"tree", tree});
    for (const auto& [key, values] : changes.keys) {
        // Keys under a removed tree are left out, as the tree's own listing already covers them.
        if (!RemovedTreeHolding(key, changes)) arguments.insert(arguments.end(), {"values", key});
    }
    return arguments;
}

// The values written; below a removed key, also the keys that lead to those written.
RegistryKeys MeantToBeFound(const RegistryChanges& changes) {
    RegistryKeys meant;
    for (const auto& [key, values] : changes.keys) {
        // Creates the entry even without values, so an empty key is expected to be there too.
        std::map<std::string, std::string>& found = meant[Folded(key)];
        for (const auto& [name, content] : values) found[Folded(name)] = content;
        const std::optional<std::string> tree = RemovedTreeHolding(key, changes);
        // With the tree K\V and the key K\V\A\B this adds K\V\A, then K\V, and stops there because
        // the lengths are equal. The tree's listing shows these parents, and without them here the
        // comparison would fail. For a key outside the removed trees the loop does not run.
        for (std::string parent = key; tree && parent.size() > tree->size();) {
            parent.erase(parent.rfind('\\'));
            meant[Folded(parent)];
        }
    }
    return meant;
}

// A registry_tree listing: "[key]" lines, each followed by its "name"=content lines.
RegistryKeys ParseListing(const std::string& listing) {
    RegistryKeys keys;
    // Points to the values of the key read last. It is null until the first "[key]" line, so a
    // value line before that is reported as a failure.
    std::map<std::string, std::string>* values = nullptr;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            values = &keys[Folded(line.substr(1, line.size() - 2))];
        } else if (values != nullptr && !line.empty() && line.front() == '"') {
            std::size_t at = 0;
            // Leaves `at` on the "=" behind the name, which the next line steps over.
            const std::string name = ReadQuoted(line, at);
            (*values)[Folded(name)] = at < line.size() ? line.substr(at + 1) : "";
        } else {
            ADD_FAILURE() << "registry_tree wrote a line it has no form for: " << line;
        }
    }
    return keys;
}

// All that the listing holds below the removed keys; elsewhere the keys and values meant.
RegistryKeys FoundOfInterest(const RegistryKeys& listing, const RegistryChanges& changes, const RegistryKeys& meant) {
    RegistryKeys found;
    for (const auto& [key, values] : listing) {
        const auto wanted = meant.find(key);
        if (RemovedTreeHolding(key, changes)) {
            // Kept whole, so that a key or value that survived the removal makes the comparison
            // fail.
            found[key] = values;
        } else if (wanted != meant.end()) {
            // The key is entered even if none of its values match, which tells a missing value
            // from a missing key. Other values in the key are ignored, since the import does not
            // claim to remove them.
            std::map<std::string, std::string>& kept = found[key];
            for (const auto& [name, content] : values) {
                if (wanted->second.count(name) != 0) kept[name] = content;
            }
        }
    }
    return found;
}

std::string Listing(const RegistryKeys& keys) {
    std::string listing;
    for (const auto& [key, values] : keys) {
        listing += "  [" + key + "]\n";
        for (const auto& [name, content] : values) listing += "  " + QuotedRegName(name) + "=" + content + "\n";
    }
    return listing.empty() ? "  (nothing)\n" : listing;
}

// Each failing case shows what the Wine servers wrote while it ran.
class ServerLogsOfFailingCases : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        logSizes_.clear();
        const std::map<std::string, std::string> wine = WineSettings();
        for (const char* prefix : {"WINEPREFIX", "DROVIK_DIALOGS_WINEPREFIX"}) {
            const auto found = wine.find(prefix);
            // Filed under the prefix's path, so two variables that name the same prefix show its
            // log once.
            if (found != wine.end()) logSizes_[found->second] = FileSize(ServerLog(found->second));
        }
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        // Passing cases print nothing; their sizes are cleared when the next case starts.
        if (!test.result()->Failed()) return;
        for (const auto& [prefix, size] : logSizes_) std::cout << ServerWrote(prefix, size);
    }

private:
    std::map<std::string, std::uintmax_t> logSizes_;
};

// The initializer runs before main, so the listener is in place for the first case. Append hands
// the object to GoogleTest, which deletes it.
const bool kServerLogsShown = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ServerLogsOfFailingCases);
    return true;
}();

// The 64-bit loader cannot run a 32-bit program as its main program and would hand it to
// start.exe, so a launcher of the tests' own starts it, as itself otherwise.
std::vector<std::string> ProgramStart(const std::string& program) {
    constexpr std::uint16_t kIntel386 = 0x14c;
    // The program comes last in both forms, because RunUnderWine appends the program's own
    // arguments to what is returned.
    if (PeFile(program).Machine() != kIntel386) return {program};
    return {WindowsProgramPath("x64", "start_32bit"), WindowsPath(program)};
}

}  // namespace

std::vector<std::string> WineCommand(const std::map<std::string, std::string>& variables,
                                     const std::vector<std::string>& program) {
    // The first element is the file to execute; RunUnderWine splits it from the rest for
    // RunProcess.
    std::vector<std::string> command = {"/usr/bin/setarch", "-R", Variable(variables, "WINELOADER")};
    command.insert(command.end(), program.begin(), program.end());
    return command;
}

bool StartWineServer(const std::map<std::string, std::string>& variables) {
    return RunServerScript("start", variables);
}

// The result can be dropped, since RunServerScript has already failed the case.
void StopWineServer(const std::map<std::string, std::string>& variables) { RunServerScript("stop", variables); }

bool ImportIntoRegistry(const RegistryChanges& changes, const std::string& importFile,
                        const std::map<std::string, std::string>& variables) {
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before reg.exe opens it.
    std::ofstream(importFile, std::ios::binary | std::ios::trunc) << changes.File();
    const std::vector<std::string> command = WineCommand(
        variables, {WineProgramInPrefix(Variable(variables, "WINEPREFIX"), "system32/reg.exe"), "import",
                    WindowsPath(importFile)});
    if (!RunWineStep("reg import " + importFile, command, variables)) return false;
    // A second check after the exit code: it asks the registry itself what it now holds.
    const std::optional<std::string> listing =
        ProgramOutput("registry_tree", "the import's read-back", KeysToReadBack(changes), variables);
    if (!listing) return false;
    const RegistryKeys meant = MeantToBeFound(changes);
    const RegistryKeys found = FoundOfInterest(ParseListing(*listing), changes, meant);
    // Names were folded on both sides, but contents are compared as text. registry_tree therefore
    // has to write them as ValueType and HexList do, in lower-case hex with commas between the
    // bytes.
    if (found == meant) return true;
    ADD_FAILURE() << "the import of " << importFile << " did not take whole; it was to leave:\n"
                  << Listing(meant) << "it left:\n"
                  << Listing(found);
    return false;
}

std::optional<std::string> SystemMessage(unsigned code, const std::map<std::string, std::string>& variables) {
    return ProgramOutput("system_message", "the system's text for error " + std::to_string(code),
                         {std::to_string(code)}, variables);
}

std::string WinesOwnOutput(const std::string& trace) {
    std::string own;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        // Without a colon, npos + 1 wraps to 0, which marks the line as no trace, and it is kept.
        // In "0058:Call ..." the result is 5, where "Call " is found; in "wine: Unhandled ..." a
        // space follows the colon, so that line is kept too.
        const std::size_t after = line.find(':') + 1;
        bool relay = false;
        for (const std::string start : {"Call ", "Ret  ", "trace:", "Starting "}) {
            relay = relay || (after != 0 && line.compare(after, start.size(), start) == 0);
        }
        if (!relay) own += line + "\n";
    }
    return own;
}

ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::string& workingDirectory, int timeoutSeconds,
                           const std::optional<HeldInput>& input) {
    std::map<std::string, std::string> wine = WineSettings();
    if (wine.empty()) ADD_FAILURE() << "Wine is not set up: run scripts/setup-wine.sh (no " << WINE_DIR << "/env.sh)";
    // Held until the function returns, so no other case can change the registry between this
    // import and the end of the program.
    PrefixLock lock(wine["WINEPREFIX"]);
    std::map<std::string, std::string> variables = wine;
    const char* home = std::getenv("HOME");
    variables["HOME"] = home != nullptr ? home : "/root";
    // The preparing steps run without the relay trace, which is turned on only for the program
    // itself.
    variables["WINEDEBUG"] = "-all,err+all";
    // A program run without its case's settings would only add failures that mislead.
    const auto registry = environment.find("REGISTRY_DIR");
    // The order matters: the import needs the server, and || skips it when the server did not
    // start.
    if (!StartWineServer(variables) ||
        !ImportIntoRegistry(RegistryImport(registry != environment.end() ? registry->second : ""),
                            wine["WINEPREFIX"] + "/drovik-tests-settings.reg", variables)) {
        return ProcessResult{};
    }

    // Laid over the settings only now, so the case's variables do not reach the server script or
    // the import.
    for (const auto& [name, value] : environment) variables[name] = value;
    // A bare library name is searched on PATH on Windows, where LD_LIBRARY_PATH
    // points on POSIX.
    const auto libraryPath = environment.find("LD_LIBRARY_PATH");
    if (libraryPath != environment.end()) variables["WINEPATH"] = WindowsPath(libraryPath->second);
    // Wine is itself a POSIX program, and its loader would search this folder for its own
    // libraries.
    variables.erase("LD_LIBRARY_PATH");
    // Set after the case's variables so that they cannot replace it: MessageBoxesFromRelay finds
    // nothing without +relay.
    variables["WINEDEBUG"] = "-all,err+all,+relay";

    std::vector<std::string> started = ProgramStart(program);
    started.insert(started.end(), arguments.begin(), arguments.end());
    // Built from `wine`, not `variables`, so the loader is the one from the settings even if the
    // case sets WINELOADER.
    const std::vector<std::string> command = WineCommand(wine, started);
    ProcessResult result = RunProcess(command.front(), {command.begin() + 1, command.end()}, variables,
                                      workingDirectory, timeoutSeconds, input);
    // Has to look at the raw trace, before result.err is cut down to the message boxes below. Wine
    // may turn a fault into an ordinary exit code, so the trace is what tells.
    if (EndedAbnormally(result.err)) {
        result.signaled = true;
        result.signal = SIGABRT;
    }
    // Shown with the case's output when it fails, so that Wine's view of a fault shows
    // the first time.
    const std::string own = WinesOwnOutput(result.err);
    if (!own.empty()) std::cout << "Wine's own output of " << program << " (" << Outcome(result) << "):\n" << own;
    result.err = MessageBoxesFromRelay(result.err);
    return result;
}

}  // namespace test_support
