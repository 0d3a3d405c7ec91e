/*
 * Gives a test its own temporary folder, with helpers to read, write, list and check files. The
 * constructor creates the folder, and the destructor passes the stored path to a recursive removal
 * that walks subfolders with the same listing the tests call. The helpers raise no error of their
 * own: a file that cannot be opened reads as no bytes, and such a folder lists as empty.
 */
#include "temp_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Tests take permissions away; give them back first so that everything goes.
void RemoveTree(const std::string& path) {
    struct stat status;
    // lstat does not follow links, so a link to a folder is itself unlinked and its target keeps
    // its contents.
    if (lstat(path.c_str(), &status) != 0) {
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        unlink(path.c_str());
        return;
    }
    chmod(path.c_str(), 0700);
    for (const std::string& name : ListFolder(path)) {
        RemoveTree(path + '/' + name);
    }
    rmdir(path.c_str());
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = testing::TempDir() + "platform-test-XXXXXX";
    // mkdtemp overwrites the six X in place, so path_ can be set only afterwards.
    if (mkdtemp(&pattern[0]) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
    // Open to all, so that a child without root's rights can reach what is inside.
    chmod(path_.c_str(), 0755);
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}
