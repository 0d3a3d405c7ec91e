/*
 * Runs operation 99 in a payment library that is loaded for that one run. RunAdminMenu loads the
 * file into LibraryHandle, detection looks up names through that handle and fills LibraryEntries,
 * and the runner for the interface found calls through those addresses. Both globals are shared by
 * every step, so the order load, detect, run, free must hold and two runs must not overlap.
 */
#include "config/admin_menu.h"

#include "common/user_auth_int.h"
#include "platform/entry_point.h"
#include "platform/exception_guard.h"

HMODULE LibraryHandle;
AdminMenuEntryPoints LibraryEntries;

namespace {

const char kInterfaceNotLoaded[] = "Dll interface is not loaded";

// The result is stored even when the name is missing, so a failed lookup replaces an older
// library's address with null.
template <typename Function>
bool Bind(platform::LibraryEntry<Function>& entry, const char* name) {
    entry = GetProcAddressAs<Function>(LibraryHandle, name);
    return entry != nullptr;
}

// Serves the entries whose signature is not known: the address is kept uncast and can be tested
// but not called usefully.
bool Bind(FARPROC& entry, const char* name) {
    entry = GetProcAddress(LibraryHandle, name);
    return entry != nullptr;
}

// One call into the library; an exception that ends it fails the run with `failure`.
template <typename Call>
bool ReturnsNormally(Call&& call, const char* failure, std::string& error) {
    // The guard makes the call itself. The library's return value is not seen here; a caller that
    // needs it captures it in the lambda.
    if (!platform::EndedByException(call)) return true;
    error = failure;
    return false;
}

}  // namespace

LibraryInterface ResolveLibraryInterface() {
    // The && chain stops at the first missing name and leaves the later entries as they were.
    // After detection, therefore, only the entries of the returned interface are sure to belong to
    // the loaded library, and only its runner should be called.
    if (Bind(LibraryEntries.CreateZopraEntry, "CreateZopra") && Bind(LibraryEntries.DeleteZopraEntry, "DeleteZopra") &&
        Bind(LibraryEntries.ZopraSetEntry, "ZopraSet") && Bind(LibraryEntries.ZopraGetEntry, "ZopraGet") &&
        Bind(LibraryEntries.ZopraRunEntry, "ZopraRun")) {
        return kZopraObject;
    }
    // Tried before ProcessOw, so a library that exports both gets the longer record.
    if (Bind(LibraryEntries.ProcessOwFullEntry, "ProcessOwFull")) {
        return kProcessOwFull;
    }
    if (Bind(LibraryEntries.ProcessOwEntry, "ProcessOw")) {
        return kProcessOw;
    }
    return kUnknownInterface;
}

// Only ZopraRun is guarded by design. The other library calls are guarded too, so
// that an exception cannot skip freeing the library or end the dialog.
bool RunAdminMenuObject(std::string& error) {
    const AdminMenuEntryPoints& entries = LibraryEntries;
    if (entries.CreateZopraEntry == nullptr || entries.DeleteZopraEntry == nullptr || entries.ZopraSetEntry == nullptr ||
        entries.ZopraGetEntry == nullptr || entries.ZopraRunEntry == nullptr) {
        error = kInterfaceNotLoaded;
        return false;
    }
    void* object = nullptr;
    if (!ReturnsNormally([&] { object = entries.CreateZopraEntry(); }, "CreateZopra exception", error)) {
        return false;
    }
    // CreateZopra can also fail without an exception, by returning null; there is then nothing to
    // run or delete.
    if (object == nullptr) {
        error = "CreateZopra fail";
        return false;
    }
    // ZopraRun's return code is dropped, so a run counts as successful when no exception ended it.
    const bool ran =
        ReturnsNormally([&] { entries.ZopraRunEntry(object, kAdminMenuOperation); }, "ZopraRun exception", error);
    // Deleted after an exception too; a ZopraRun failure is the one reported.
    std::string deleteError;
    const bool deleted =
        ReturnsNormally([&] { entries.DeleteZopraEntry(object); }, "DeleteZopra exception", deleteError);
    // With both calls failed, `error` already holds the ZopraRun text and keeps it.
    if (ran && !deleted) error = deleteError;
    return ran && deleted;
}

bool RunAdminMenuFull(std::string& error) {
    if (LibraryEntries.ProcessOwFullEntry == nullptr) {
        error = kInterfaceNotLoaded;
        return false;
    }
    // The library is told 2939 bytes; the record behind them is whole, so one that
    // writes the full form anyway stays inside it.
    UserAuthInt request{};
    request.operType = kAdminMenuOperation;
    // As with ZopraRun, the return code is not looked at.
    return ReturnsNormally([&] { LibraryEntries.ProcessOwFullEntry(&request, kAdminMenuRequestSize); },
                           "ProcessOwFull exception", error);
}

bool RunAdminMenuOw(std::string& error) {
    if (LibraryEntries.ProcessOwEntry == nullptr) {
        error = kInterfaceNotLoaded;
        return false;
    }
    UserAuthIntShort request{};
    request.operType = kAdminMenuOperation;
    int code = 0;
    if (!ReturnsNormally([&] { code = LibraryEntries.ProcessOwEntry(&request); }, "ProcessOw exception", error)) {
        return false;
    }
    // Unlike the other two interfaces, this one also fails the run on its return code.
    if (code != 0) {
        error = "Lumba return not zero code";
        return false;
    }
    return true;
}

bool RunAdminMenu(const std::string& libraryPath, std::string& error) {
    LibraryHandle = LoadLibraryA(libraryPath.c_str());
    bool result = false;
    if (LibraryHandle == nullptr) {
        error = "Cannot load dll " + libraryPath;
    } else {
        switch (ResolveLibraryInterface()) {
            case kZopraObject:
                result = RunAdminMenuObject(error);
                break;
            case kProcessOwFull:
                result = RunAdminMenuFull(error);
                break;
            case kProcessOw:
                result = RunAdminMenuOw(error);
                break;
            case kUnknownInterface:
                error = "Cannot load dll interfaces. Unknown lumba version.";
                break;
        }
    }
    // Reached on success and failure alike, after the runner has returned, because no library code
    // may run once it is unloaded. Clearing the handle restores the null that holds between runs.
    if (LibraryHandle != nullptr) {
        FreeLibrary(LibraryHandle);
        LibraryHandle = nullptr;
    }
    return result;
}
