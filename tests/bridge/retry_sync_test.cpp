// Fenwa syncs the retry's new queue whole before it moves it over canretr, so that after
// a power cut canretr holds the old queue or the whole new one. The system's fsync,
// fdatasync and rename come to the hooks below first (the linker's --wrap), which note,
// in order, which file each syncs or moves and how large it is then.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/reversal_journal.h"
#include "tests/bridge/bridge_test_support.h"

using namespace bridge_tests;

namespace {

struct FileEvent {
    bool rename = false;  // a sync otherwise
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;  // -1: the file could not be looked at
    std::string to;   // where a rename moved it
};

std::vector<FileEvent> fileEvents;

FileEvent Described(bool found, const struct stat& status) {
    FileEvent event;
    if (found) {
        event.device = status.st_dev;
        event.inode = status.st_ino;
        event.size = status.st_size;
    }
    return event;
}

void NoteSync(int descriptor) {
    struct stat status;
    fileEvents.push_back(Described(::fstat(descriptor, &status) == 0, status));
}

}  // namespace

extern "C" {
int __real_fsync(int descriptor);
int __real_fdatasync(int descriptor);
int __real_rename(const char* from, const char* to);

int __wrap_fsync(int descriptor) {
    NoteSync(descriptor);
    return __real_fsync(descriptor);
}
int __wrap_fdatasync(int descriptor) {
    NoteSync(descriptor);
    return __real_fdatasync(descriptor);
}
int __wrap_rename(const char* from, const char* to) {
    struct stat status;
    FileEvent event = Described(::stat(from, &status) == 0, status);
    event.rename = true;
    event.to = to;
    fileEvents.push_back(event);
    return __real_rename(from, to);
}
}

namespace {

using RetrySync = BridgeFolder;

TEST_F(RetrySync, NewQueueIsSyncedWholeBeforeItReplacesTheOldOne) {
    Write("canretr", StoredReversal("221", "612345678901", "643", "A1B2C3") +
                         StoredReversal("1500", "612345678902", "978", "B2"));
    SetFakeAnswers({{0, "000", ""}, {0, "05", ""}});
    fileEvents.clear();
    UserAuthIntShort record = ZeroRequest();
    RetryFailedReversals(&record);

    const auto move = std::find_if(fileEvents.begin(), fileEvents.end(),
                                   [](const FileEvent& event) { return event.rename && event.to == "canretr"; });
    ASSERT_NE(fileEvents.end(), move) << "the new queue was not moved over the old one";
    ASSERT_NE(-1, move->size);
    const bool syncedWhole = std::any_of(fileEvents.begin(), move, [&move](const FileEvent& sync) {
        return !sync.rename && sync.device == move->device && sync.inode == move->inode && sync.size == move->size;
    });
    EXPECT_TRUE(syncedWhole) << "no sync of the new queue's " << move->size << " bytes before the rename";
}

}  // namespace
