// The registry kept in folders: a key is a folder, a value a file holding exactly its
// data bytes. A type other than REG_SZ is noted in the key's ".regtypes" folder, in a
// file of the value's name.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"

// Opening, creating, querying and setting each turn the caller's handle into a folder path and a
// set of rights through Resolve, then work on that private copy with ordinary file calls. Opening
// and creating walk the subkey path folder by folder, test the rights against the last folder and
// only then give out a new handle. Querying and setting check the rights kept with the handle,
// find the value's file regardless of case, and treat its type apart from its data. The set of
// open handles is shared between threads under openKeysMutex. Helpers hand errno values upward for
// StatusFromErrno to translate.
struct RegistryKey {
    std::string folder;
    // The rights asked for at open time. Later queries and writes are checked against these, not
    // against what the folder would allow.
    REGSAM access;
};

namespace {

constexpr char kDefaultRegistryDir[] = "/var/lib/win32-registry";
constexpr char kTypesFolder[] = ".regtypes";
// Every bit set, so the predefined root key passes each rights check.
constexpr REGSAM kAllAccess = ~REGSAM{0};

// Handles given out and not yet closed, so that a stale or foreign one is refused
// instead of followed.
std::mutex openKeysMutex;
// RegCloseKey deletes a key only after taking it out of this set, so a pointer found here under
// the lock can be followed.
std::set<HKEY> openKeys;

// An empty REGISTRY_DIR counts as unset. With REGISTRY_DIR=/tmp/reg the root key is
// /tmp/reg/HKEY_LOCAL_MACHINE.
std::string LocalMachineFolder() {
    const char* dir = getenv("REGISTRY_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : kDefaultRegistryDir) +
           "/HKEY_LOCAL_MACHINE";
}

// Copies the key's data out while the lock is held, so the caller can go on with the copy even if
// another thread closes the handle meanwhile. The predefined root is a bare constant, not a
// pointer to a RegistryKey, so it has to be recognised before the set is consulted.
bool Resolve(HKEY key, RegistryKey* resolved) {
    if (key == HKEY_LOCAL_MACHINE) {
        *resolved = {LocalMachineFolder(), kAllAccess};
        return true;
    }
    std::lock_guard<std::mutex> lock(openKeysMutex);
    if (openKeys.count(key) == 0) {
        return false;
    }
    *resolved = *key;
    return true;
}

// The caller owns the handle until RegCloseKey, which removes it from the set and frees it.
HKEY NewHandle(const std::string& folder, REGSAM access) {
    HKEY key = new RegistryKey{folder, access};
    std::lock_guard<std::mutex> lock(openKeysMutex);
    openKeys.insert(key);
    return key;
}

// Translates the errno values that mean the same for each operation; the rest become `otherwise`,
// the caller's code for a failed open, read or write. Zero maps to success, so a helper's result
// can be passed straight through.
LSTATUS StatusFromErrno(int error, LSTATUS otherwise) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return otherwise;
    }
}

// A key or value name that can stand on disk without leaving its folder.
bool IsUsableName(const std::string& name) {
    // A slash or ".." would lead out of the key's folder, and the types folder is refused in any
    // case spelling because lookups ignore case.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           strcasecmp(name.c_str(), kTypesFolder) != 0;
}

// Empty parts are dropped, so "Software\\App\" with a doubled and a trailing backslash gives
// "Software" and "App". A null or empty path gives no parts, which makes the open and create calls
// act on the parent key itself.
std::vector<std::string> SplitKeyPath(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path != nullptr ? path : "";; ++p) {
        if (*p != '\\' && *p != '\0') {
            part += *p;
            continue;
        }
        // The terminating zero also comes through here, so the last part is stored before the
        // return.
        if (!part.empty()) {
            parts.push_back(part);
        }
        part.clear();
        if (*p == '\0') {
            return parts;
        }
    }
}

bool IsKind(const std::string& path, mode_t kind) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == kind;
}

// Finds `name` in `folder` regardless of ASCII case, preferring an exact match.
// Returns 0 with the name as stored, or the errno that ended the search.
int FindEntry(const std::string& folder, const std::string& name, mode_t kind, std::string* stored) {
    struct stat status;
    bool exists = stat((folder + '/' + name).c_str(), &status) == 0;
    if (exists && (status.st_mode & S_IFMT) == kind) {
        *stored = name;
        return 0;
    }
    // The folder cannot be searched. Going on to the scan could end in ENOENT and report a
    // forbidden key as a missing one.
    if (!exists && errno == EACCES) {
        return EACCES;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return errno;
    }
    int result = ENOENT;
    while (dirent* entry = readdir(dir)) {
        // The kind is tested as well as the name, so a value's file "app" is passed over when the
        // key folder "App" is wanted.
        if (strcasecmp(entry->d_name, name.c_str()) == 0 && IsKind(folder + '/' + entry->d_name, kind)) {
            *stored = entry->d_name;
            result = 0;
            break;
        }
    }
    closedir(dir);
    return result;
}

// Extends `folder` by one stored name per part, so the path takes the spelling on disk: "software"
// opens a folder named "Software". After a failure `folder` holds the parts found so far, and the
// caller must not use it.
LSTATUS OpenPath(const char* subKey, std::string* folder) {
    for (const std::string& part : SplitKeyPath(subKey)) {
        std::string stored;
        // An unusable name cannot exist as a key, so opening it reports "not found"; CreatePath
        // calls the same name an invalid parameter.
        int error = IsUsableName(part) ? FindEntry(*folder, part, S_IFDIR, &stored) : ENOENT;
        if (error != 0) {
            return StatusFromErrno(error, ERROR_CANTOPEN);
        }
        *folder += '/' + stored;
    }
    return ERROR_SUCCESS;
}

// Like OpenPath, but makes the folders that are missing. `created` becomes true once any part was
// made by this call, and folders already made stay if a later part fails.
LSTATUS CreatePath(const char* subKey, std::string* folder, bool* created) {
    for (const std::string& part : SplitKeyPath(subKey)) {
        if (!IsUsableName(part)) {
            return ERROR_INVALID_PARAMETER;
        }
        std::string stored;
        int error = FindEntry(*folder, part, S_IFDIR, &stored);
        if (error == ENOENT) {
            // The new folder takes the caller's spelling, since there is no stored one to follow.
            error = mkdir((*folder + '/' + part).c_str(), 0755) == 0 ? 0 : errno;
            stored = part;
            *created = *created || error == 0;
        }
        if (error == EEXIST) {
            // Made meanwhile by another writer, or the name is a value's.
            error = FindEntry(*folder, part, S_IFDIR, &stored) == 0 ? 0 : EEXIST;
        }
        if (error != 0) {
            return StatusFromErrno(error, ERROR_CANTWRITE);
        }
        *folder += '/' + stored;
    }
    return ERROR_SUCCESS;
}

// Makes each leading part of the path in turn: for "/var/lib/x" it tries "/var", "/var/lib" and
// "/var/lib/x". The search starts at 1 to skip the leading slash, and when no slash is left,
// substr with npos yields the whole path as the last step.
int MakeFolderTree(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

// Windows refuses at open time a key the caller may not use as asked.
LSTATUS CheckFolderAccess(const std::string& folder, REGSAM rights) {
    // Each group of rights needs search permission (X_OK) too, because reaching a file inside a
    // folder depends on it. Rights outside both groups leave the mode at 0 and are granted without
    // a test.
    int mode = 0;
    if ((rights & (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY)) != 0) {
        mode |= R_OK | X_OK;
    }
    if ((rights & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0) {
        mode |= W_OK | X_OK;
    }
    if (mode == 0 || access(folder.c_str(), mode) == 0) {
        return ERROR_SUCCESS;
    }
    return StatusFromErrno(errno, ERROR_CANTOPEN);
}

// A single read may return fewer bytes than asked, so the loop goes on until `length` is reached.
// Callers take the reason for a failure from errno.
bool ReadAll(int fd, BYTE* data, DWORD length) {
    for (DWORD done = 0; done < length;) {
        ssize_t count = read(fd, data + done, length - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // End of file before `length` bytes leaves errno unset by read, so a value is
            // supplied; otherwise an old errno would be reported.
            errno = count == 0 ? EIO : errno;
            return false;
        }
        done += static_cast<DWORD>(count);
    }
    return true;
}

// Continues after partial writes. With length 0 the data pointer is never touched, so a null one
// is allowed for an empty value.
bool WriteAll(int fd, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < length;) {
        ssize_t count = write(fd, bytes + done, length - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

// Readers see the old file or the new one, never a part of one.
int ReplaceFile(const std::string& folder, const std::string& name, const void* data, size_t length) {
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    std::string temporary = folder + "/.tmp-XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // mkostemp makes the file readable by its owner alone, hence the fchmod. The data is synced
    // before the rename, so that the name does not come to point at contents not yet on disk. The
    // chain stops at the first failure, whose errno is kept.
    int error = fchmod(fd, 0644) == 0 && WriteAll(fd, data, length) && fsync(fd) == 0 ? 0 : errno;
    // close can report a late write error, but must not replace an earlier one.
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temporary.c_str(), (folder + '/' + name).c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
    }
    return error;
}

// No note means REG_SZ, the type that is never recorded. A note is the number in decimal text, "4"
// for REG_DWORD; one that does not parse gives ERROR_CANTREAD.
LSTATUS ReadType(const std::string& folder, const std::string& name, DWORD* type) {
    FILE* file = fopen((folder + '/' + kTypesFolder + '/' + name).c_str(), "r");
    if (file == nullptr) {
        *type = REG_SZ;
        return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS
                                                   : StatusFromErrno(errno, ERROR_CANTREAD);
    }
    unsigned long recorded = 0;
    bool valid = fscanf(file, "%lu", &recorded) == 1;
    fclose(file);
    *type = static_cast<DWORD>(recorded);
    return valid ? ERROR_SUCCESS : ERROR_CANTREAD;
}

LSTATUS WriteType(const std::string& folder, const std::string& name, DWORD type) {
    std::string types = folder + '/' + kTypesFolder;
    // Any older note has to go: without this, a REG_DWORD value overwritten as REG_SZ would still
    // read back as REG_DWORD. A note that was never there counts as removed.
    if (type == REG_SZ) {
        bool gone = unlink((types + '/' + name).c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
        return gone ? ERROR_SUCCESS : StatusFromErrno(errno, ERROR_CANTWRITE);
    }
    if (mkdir(types.c_str(), 0755) != 0 && errno != EEXIST) {
        return StatusFromErrno(errno, ERROR_CANTWRITE);
    }
    std::string text = std::to_string(type);
    return StatusFromErrno(ReplaceFile(types, name, text.data(), text.size()), ERROR_CANTWRITE);
}

// Gives the data and its length by Windows' rules for the caller's buffer.
LSTATUS ReadData(int fd, LPBYTE data, LPDWORD size) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return StatusFromErrno(errno, ERROR_CANTREAD);
    }
    DWORD length = static_cast<DWORD>(status.st_size);
    // For a 10-byte value and a buffer of 4, nothing is copied, `*size` becomes 10 and the caller
    // can retry with enough room. With a null buffer the test is skipped and the length is given
    // with success.
    if (data != nullptr && *size < length) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && !ReadAll(fd, data, length)) {
        return StatusFromErrno(errno, ERROR_CANTREAD);
    }
    if (size != nullptr) {
        *size = length;
    }
    return ERROR_SUCCESS;
}

LSTATUS QueryValue(const std::string& folder, const char* name, LPDWORD type, LPBYTE data,
                   LPDWORD size) {
    std::string stored;
    int error = name != nullptr && IsUsableName(name) ? FindEntry(folder, name, S_IFREG, &stored) : ENOENT;
    if (error != 0) {
        return StatusFromErrno(error, ERROR_CANTREAD);
    }
    DWORD valueType = REG_NONE;
    // Looked up by the stored spelling, because the note's file carries that name and fopen does
    // not ignore case.
    LSTATUS status = ReadType(folder, stored, &valueType);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    int fd = open((folder + '/' + stored).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return StatusFromErrno(errno, ERROR_CANTREAD);
    }
    status = ReadData(fd, data, size);
    close(fd);
    // ERROR_MORE_DATA gives the type as well, so a caller learns type and length from one call.
    if (type != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)) {
        *type = valueType;
    }
    return status;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    RegistryKey parent;
    if (!Resolve(key, &parent)) {
        return ERROR_INVALID_HANDLE;
    }
    // This extends the copy's folder; the parent handle's own record stays as it was.
    LSTATUS status = OpenPath(subKey, &parent.folder);
    if (status == ERROR_SUCCESS) {
        status = CheckFolderAccess(parent.folder, access);
    }
    if (status == ERROR_SUCCESS) {
        *result = NewHandle(parent.folder, access);
    }
    return status;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    RegistryKey parent;
    if (!Resolve(key, &parent)) {
        return ERROR_INVALID_HANDLE;
    }
    struct stat status;
    // Only the root can be missing on a first run, so its whole folder tree is made here before
    // CreatePath looks inside it.
    if (key == HKEY_LOCAL_MACHINE && stat(parent.folder.c_str(), &status) != 0) {
        if (int error = MakeFolderTree(parent.folder)) {
            return StatusFromErrno(error, ERROR_CANTWRITE);
        }
    }
    bool created = false;
    LSTATUS outcome = CreatePath(subKey, &parent.folder, &created);
    if (outcome == ERROR_SUCCESS) {
        outcome = CheckFolderAccess(parent.folder, access);
    }
    if (outcome != ERROR_SUCCESS) {
        return outcome;
    }
    *result = NewHandle(parent.folder, access);
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
    RegistryKey resolved;
    if (!Resolve(key, &resolved)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((resolved.access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    // Without a size there is no telling how much the buffer holds.
    if (data != nullptr && dataSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    return QueryValue(resolved.folder, valueName, type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
    RegistryKey resolved;
    if (!Resolve(key, &resolved)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((resolved.access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (valueName == nullptr || !IsUsableName(valueName) || (data == nullptr && dataSize != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    // Starts as the caller's spelling, for a new value. FindEntry replaces it only on a match, so
    // setting "PATH" where "Path" exists rewrites the existing file instead of adding a second
    // one.
    std::string stored = valueName;
    int error = FindEntry(resolved.folder, valueName, S_IFREG, &stored);
    if (error != 0 && error != ENOENT) {
        return StatusFromErrno(error, ERROR_CANTWRITE);
    }
    error = ReplaceFile(resolved.folder, stored, data, dataSize);
    if (error != 0) {
        return StatusFromErrno(error, ERROR_CANTWRITE);
    }
    return WriteType(resolved.folder, stored, type);
}

LSTATUS RegCloseKey(HKEY key) {
    // The predefined root was never allocated, so closing it does nothing and succeeds.
    if (key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    {
        std::lock_guard<std::mutex> lock(openKeysMutex);
        // Erasing comes before the delete and decides who may free: of two threads closing the
        // same handle, one erases it and the other gets ERROR_INVALID_HANDLE.
        if (openKeys.erase(key) == 0) {
            return ERROR_INVALID_HANDLE;
        }
    }
    delete key;
    return ERROR_SUCCESS;
}
