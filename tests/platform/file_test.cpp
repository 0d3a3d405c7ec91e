/*
 * Checks the platform's file functions against real files: text mode has to behave as on Windows
 * while the stream stays an ordinary FILE* for the C library's calls. The tests write through
 * platform::OpenFile and look at the raw bytes on disk, or put raw bytes there and read them
 * through the stream. In text mode LF becomes CR LF on writing, CR LF becomes LF on reading, and a
 * 0x1A byte ends the text; modes with "b" change nothing. The later tests cover refused modes,
 * removing, moving, sizes and the synced close.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child_process.h"
#include "platform/file.h"
#include "temp_folder.h"

namespace {

// The explicit length keeps NUL bytes inside a literal, where a plain conversion from const char*
// would stop.
std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

// Returns the raw bytes on disk after a text-mode write, or a short message that then fails the
// caller's comparison.
std::string WriteThroughText(const std::string& path, const std::string& bytes) {
    FILE* file = platform::OpenFile(path.c_str(), "w");
    if (file == nullptr) {
        return "cannot open";
    }
    size_t written = fwrite(bytes.data(), 1, bytes.size(), file);
    int closed = fclose(file);
    // fwrite may only have filled the buffer, so the result of fclose counts too. The file is read
    // back after closing, when the buffer has been flushed.
    return written == bytes.size() && closed == 0 ? ReadBytes(path) : "write failed";
}

// Each reader reads the whole file through text mode its own way.
std::string ReadWithFread(FILE* file) {
    std::string text;
    // Seven bytes is shorter than several of the texts, so one text takes more than one fread and
    // a line end may fall between two calls.
    char chunk[7];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, count);
    }
    return text;
}

// Lines that hold a NUL would be cut here; the table has none.
std::string ReadWithFgets(FILE* file) {
    std::string text;
    // fgets stores at most four characters and a NUL here, so longer lines arrive in pieces that
    // are joined again.
    char line[5];
    while (fgets(line, sizeof line, file) != nullptr) {
        text += line;
    }
    return text;
}

std::string ReadWithFgetc(FILE* file) {
    std::string text;
    // An int, because EOF has to stay distinct from each byte value.
    int c;
    while ((c = fgetc(file)) != EOF) {
        text += static_cast<char>(c);
    }
    return text;
}

}  // namespace

TEST(TextFile, WritingTurnsEachLineFeedIntoCarriageReturnLineFeed) {
    struct Case {
        std::string written;
        std::string onDisk;
    };
    // Each LF gets a CR whatever stands before it, so "\r\n" becomes "\r\r\n". A lone CR, 0x1A and
    // NUL are written as they are. The lengths given to Bytes count the NUL: "nul\0\n" is 5 bytes
    // and becomes 6.
    const Case cases[] = {
        {"Approved\n", "Approved\r\n"},
        {"a\nb\n\n", "a\r\nb\r\n\r\n"},
        {"\r\n", "\r\r\n"},
        {"lone\rcr", "lone\rcr"},
        {"ends in\r", "ends in\r"},
        {Bytes("x\x1Ay\n", 4), Bytes("x\x1Ay\r\n", 5)},
        {Bytes("nul\0\n", 5), Bytes("nul\0\r\n", 6)},
        {"no line end", "no line end"},
        {"", ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.written));
        EXPECT_EQ(c.onDisk, WriteThroughText(folder.Path("out.txt"), c.written));
    }
}

TEST(TextFile, LongWriteIsTranslatedThroughout) {
    std::string written;
    std::string onDisk;
    for (int i = 0; i < 8000; ++i) {
        // Line lengths run from 0 to 60 and start over. The 8000 lines make 247766 bytes to write
        // and 255766 on disk, so a translation that handles only the first buffer would be
        // noticed.
        std::string line(i % 61, static_cast<char>('a' + i % 26));
        written += line + "\n";
        onDisk += line + "\r\n";
    }
    TempFolder folder;
    // Compared inside EXPECT_TRUE, so that a failure does not print both long strings.
    EXPECT_TRUE(onDisk == WriteThroughText(folder.Path("out.txt"), written));
}

TEST(TextFile, FormattedWritesAreTranslated) {
    TempFolder folder;
    FILE* file = platform::OpenFile(folder.Path("out.txt").c_str(), "w");
    ASSERT_NE(nullptr, file);
    // Only the sign of the result is checked, not whether it counts the added CR.
    EXPECT_GT(fprintf(file, "%s=%d\n", "amount", 1250), 0);
    EXPECT_GE(fputs("done\n", file), 0);
    EXPECT_EQ('\n', fputc('\n', file));
    EXPECT_EQ(0, fclose(file));
    EXPECT_EQ("amount=1250\r\ndone\r\n\r\n", ReadBytes(folder.Path("out.txt")));
}

TEST(TextFile, ReadingGivesWindowsTextModeBytesToEveryReader) {
    struct Case {
        std::string onDisk;
        std::string read;
    };
    // A CR is dropped only directly before an LF: "\r\r\n" reads as "\r\n", and a CR at the end of
    // the file or before 0x1A is kept. Nothing from 0x1A on is delivered. The literals are split
    // after \x1A because a following "c" would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\nb", "a\nb"},
        {"lone\rcr\r\n", "lone\rcr\n"},
        {"\r\r\n", "\r\n"},
        {"ends in\r", "ends in\r"},
        {"\r", "\r"},
        {"\r\n\r\n", "\n\n"},
        {Bytes("ab\x1A" "cd\r\n", 7), "ab"},
        {Bytes("\x1A" "rest", 5), ""},
        {Bytes("a\r\x1A\n", 4), "a\r"},
        {"", ""},
    };
    using Reader = std::string (*)(FILE*);
    // The same bytes must come out whichever C library call does the reading.
    const std::pair<const char*, Reader> readers[] = {
        {"fread", ReadWithFread}, {"fgets", ReadWithFgets}, {"fgetc", ReadWithFgetc}};
    TempFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder.Path("in.txt"), c.onDisk);
        for (const auto& reader : readers) {
            SCOPED_TRACE(testing::PrintToString(c.onDisk) + " through " + reader.first);
            // Opened anew for each reader, since the one before has read to the end.
            FILE* file = platform::OpenFile(folder.Path("in.txt").c_str(), "r");
            ASSERT_NE(nullptr, file);
            EXPECT_EQ(c.read, reader.second(file));
            // End of file has to be reported also where 0x1A ended the text and bytes still follow
            // on disk.
            EXPECT_TRUE(feof(file));
            EXPECT_FALSE(ferror(file));
            EXPECT_EQ(0, fclose(file));
        }
    }
}

TEST(TextFile, LongReadIsTranslatedAcrossEveryBufferBoundary) {
    std::string onDisk;
    std::string read;
    // Lines of every length up to 60, so that some CR LF pair straddles each buffer size.
    for (int i = 0; i < 8000; ++i) {
        std::string line(i % 61, static_cast<char>('a' + i % 26));
        onDisk += line + "\r\n";
        read += line + "\n";
    }
    TempFolder folder;
    WriteBytes(folder.Path("in.txt"), onDisk);
    // With a chunk of 1 the caller takes every byte in a call of its own; 65536 asks for far more
    // than one line at a time.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, size_t{65536}}) {
        SCOPED_TRACE(chunk);
        FILE* file = platform::OpenFile(folder.Path("in.txt").c_str(), "r");
        ASSERT_NE(nullptr, file);
        std::string got;
        std::string piece(chunk, '\0');
        size_t count;
        while ((count = fread(&piece[0], 1, chunk, file)) > 0) {
            // Only the first count bytes are new; the rest of piece is left from an earlier round.
            got.append(piece, 0, count);
        }
        EXPECT_TRUE(read == got);
        fclose(file);
    }
}

TEST(TextFile, PairSplitAtAnyPowerOfTwoIsOneLineEnd) {
    // The CR is the last byte of the first 2^k, wherever a layer below cuts its reads.
    TempFolder folder;
    // With boundary 4 the file starts "aaa\r\n": the CR is byte 4 and the LF byte 5. A reader that
    // looks for pairs only within one block would deliver the CR. The last boundary is 262144.
    for (size_t boundary = 2; boundary <= (size_t{1} << 18); boundary *= 2) {
        SCOPED_TRACE(boundary);
        const std::string before(boundary - 1, 'a');
        WriteBytes(folder.Path("in.txt"), before + "\r\nb\r\r\n");
        FILE* file = platform::OpenFile(folder.Path("in.txt").c_str(), "r");
        ASSERT_NE(nullptr, file);
        // The translated text is boundary + 3 bytes long, so there is room to spare and surplus
        // bytes would show in the comparison.
        std::string got(boundary + 8, '\0');
        // A single fread has to deliver the whole text; a short count before the end of the file
        // would fail the test.
        got.resize(fread(&got[0], 1, got.size(), file));
        fclose(file);
        EXPECT_TRUE(before + "\nb\r\n" == got);
    }
}

TEST(TextFile, FixedSizeRecordsAreReadWholeWithFread) {
    const std::string record(38, 'R');
    TempFolder folder;
    WriteBytes(folder.Path("records.dat"), record + "\r\n" + record + "\r\n" + record + "\r\n" + "tail");
    FILE* file = platform::OpenFile(folder.Path("records.dat").c_str(), "r");
    ASSERT_NE(nullptr, file);
    // A record is 38 characters and the LF left after translation, 39 bytes in memory but 40 on
    // disk.
    char items[4][39];
    memset(items, 0xbd, sizeof items);
    // The text is 3 * 39 + 4 = 121 bytes, while 4 * 39 = 156 are asked for. fread counts whole
    // items only, hence 3.
    EXPECT_EQ(3u, fread(items, 39, 4, file));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record + "\n", std::string(items[i], 39)) << "record " << i;
    }
    // The incomplete fourth item is not counted, yet its four bytes are expected in the buffer.
    EXPECT_EQ("tail", std::string(items[3], 4));
    EXPECT_TRUE(feof(file));
    fclose(file);
}

TEST(TextFile, EndOfTextByteEndsTheFileForGood) {
    TempFolder folder;
    WriteBytes(folder.Path("in.txt"), Bytes("ab\x1A" "cd\n", 6));
    FILE* file = platform::OpenFile(folder.Path("in.txt").c_str(), "r");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ('a', fgetc(file));
    EXPECT_EQ('b', fgetc(file));
    EXPECT_EQ(EOF, fgetc(file));
    // clearerr takes away the stream's end-of-file mark, so the next fgetc may ask for more input.
    // It must still get EOF and not the "c" after 0x1A.
    clearerr(file);
    EXPECT_EQ(EOF, fgetc(file));
    clearerr(file);
    char rest[8];
    EXPECT_EQ(0u, fread(rest, 1, sizeof rest, file));
    EXPECT_TRUE(feof(file));
    fclose(file);
}

// The line already in the file keeps its CR LF and is not translated a second time; only the added
// text is.
TEST(TextFile, AppendingAddsTranslatedTextAfterWhatIsThere) {
    TempFolder folder;
    WriteBytes(folder.Path("log.txt"), "old\r\n");
    FILE* file = platform::OpenFile(folder.Path("log.txt").c_str(), "a");
    ASSERT_NE(nullptr, file);
    fputs("new\n", file);
    fprintf(file, "%d\n", 7);
    EXPECT_EQ(0, fclose(file));
    EXPECT_EQ("old\r\nnew\r\n7\r\n", ReadBytes(folder.Path("log.txt")));
}

TEST(TextFile, WritingOpensEmpty) {
    TempFolder folder;
    WriteBytes(folder.Path("out.txt"), "previous content\r\n");
    EXPECT_EQ("x\r\n", WriteThroughText(folder.Path("out.txt"), "x\n"));
}

TEST(TextFile, FailedWriteIsReportedWhenClosing) {
    // Linux opens /dev/full normally but fails each write to it for lack of space. The short text
    // waits in the stream's buffer, so the error first shows when fclose flushes it.
    FILE* file = platform::OpenFile("/dev/full", "w");
    ASSERT_NE(nullptr, file);
    fputs("no room\n", file);
    EXPECT_NE(0, fclose(file));
}

TEST(ByteFile, BytesGoAndComeUntouched) {
    // Holds what text mode would change: a bare LF, a CR LF pair, a lone CR and a 0x1A with text
    // after it.
    const std::string bytes = Bytes("a\nb\r\n\r\x1A" "after\n", 13);
    TempFolder folder;
    FILE* file = platform::OpenFile(folder.Path("raw.bin").c_str(), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    EXPECT_EQ(0, fclose(file));
    EXPECT_EQ(bytes, ReadBytes(folder.Path("raw.bin")));

    // Appending in binary adds the bare LF as one byte, and "rb" reads on past the 0x1A.
    file = platform::OpenFile(folder.Path("raw.bin").c_str(), "ab");
    ASSERT_NE(nullptr, file);
    fputs("\n", file);
    fclose(file);
    file = platform::OpenFile(folder.Path("raw.bin").c_str(), "rb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(bytes + "\n", ReadWithFread(file));
    fclose(file);
}

TEST(File, BackslashSeparatesFolders) {
    TempFolder folder;
    FILE* file = platform::OpenFile(WithBackslashes(folder.Path("note.txt")).c_str(), "w");
    ASSERT_NE(nullptr, file);
    fputs("x\n", file);
    fclose(file);
    // Read through the path with slashes: this shows that the file is in the folder and not under
    // a name that contains backslashes.
    ASSERT_EQ("x\r\n", ReadBytes(folder.Path("note.txt")));
    file = platform::OpenFile(WithBackslashes(folder.Path("note.txt")).c_str(), "rb");
    ASSERT_NE(nullptr, file);
    fclose(file);

    uint64_t size = 0;
    EXPECT_EQ(0, platform::QueryFileSize(WithBackslashes(folder.Path("note.txt")).c_str(), &size));
    // The size is that on disk: "x", CR and LF.
    EXPECT_EQ(3u, size);
    EXPECT_EQ(0, platform::MoveFileOver(WithBackslashes(folder.Path("note.txt")).c_str(),
                                        WithBackslashes(folder.Path("moved.txt")).c_str()));
    EXPECT_EQ(0, platform::RemoveFile(WithBackslashes(folder.Path("moved.txt")).c_str()));
    // An empty folder shows that the move and the removal both acted on the real file.
    EXPECT_EQ(std::vector<std::string>{}, ListFolder(folder.path()));
}

TEST(File, OnlyPlainReadWriteAppendModesOpen) {
    TempFolder folder;
    WriteBytes(folder.Path("exists.txt"), "kept");
    // The mode must be refused before the disk is touched. Passed on to fopen, "w+" would create
    // new.txt and empty exists.txt; the checks after the loop would show either.
    for (const char* mode : {"r+", "w+", "a+", "rb+", "wx", "x", "", "rt", "wt", "br", "rw"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(nullptr, platform::OpenFile(folder.Path("new.txt").c_str(), mode));
        EXPECT_EQ(EINVAL, errno);
        errno = 0;
        EXPECT_EQ(nullptr, platform::OpenFile(folder.Path("exists.txt").c_str(), mode));
        EXPECT_EQ(EINVAL, errno);
    }
    errno = 0;
    EXPECT_EQ(nullptr, platform::OpenFile(folder.Path("new.txt").c_str(), nullptr));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(std::vector<std::string>{"exists.txt"}, ListFolder(folder.path()));
    EXPECT_EQ("kept", ReadBytes(folder.Path("exists.txt")));
}

TEST(File, ReadingMissingFileFails) {
    TempFolder folder;
    for (const char* mode : {"r", "rb"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(nullptr, platform::OpenFile(folder.Path("missing.txt").c_str(), mode));
        EXPECT_EQ(ENOENT, errno);
    }
}

TEST(File, FolderDoesNotOpenAsAFile) {
    TempFolder folder;
    // On Linux plain fopen opens a folder with "r" and fails only at the first read, so the
    // reading modes need a check of their own.
    for (const char* mode : {"r", "rb", "a", "w"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(nullptr, platform::OpenFile(folder.Path("").c_str(), mode));
    }
}

TEST(File, RemoveFileLeavesFoldersAlone) {
    TempFolder folder;
    // The folder is empty on purpose: the C library's remove would delete it, while a full one
    // would stay anyway.
    ASSERT_EQ(0, mkdir(folder.Path("empty").c_str(), 0755));
    EXPECT_EQ(-1, platform::RemoveFile(folder.Path("empty").c_str()));
    EXPECT_TRUE(Exists(folder.Path("empty")));
}

TEST(File, RemoveFileRemovesOnlyWhatExists) {
    TempFolder folder;
    WriteBytes(folder.Path("a.txt"), "a");
    EXPECT_EQ(0, platform::RemoveFile(folder.Path("a.txt").c_str()));
    EXPECT_FALSE(Exists(folder.Path("a.txt")));
    EXPECT_EQ(-1, platform::RemoveFile(folder.Path("a.txt").c_str()));
}

TEST(File, MoveFileOverReplacesTheTarget) {
    TempFolder folder;
    WriteBytes(folder.Path("new.dat"), "new");
    WriteBytes(folder.Path("result.dat"), "old result");
    EXPECT_EQ(0, platform::MoveFileOver(folder.Path("new.dat").c_str(), folder.Path("result.dat").c_str()));
    EXPECT_EQ("new", ReadBytes(folder.Path("result.dat")));
    EXPECT_FALSE(Exists(folder.Path("new.dat")));

    // The source is gone after the first move. The second one must fail and leave the target as it
    // is.
    EXPECT_EQ(-1, platform::MoveFileOver(folder.Path("new.dat").c_str(), folder.Path("result.dat").c_str()));
    EXPECT_EQ("new", ReadBytes(folder.Path("result.dat")));
}

TEST(File, CloseFileSyncedLeavesEveryByteWrittenInTheFile) {
    TempFolder folder;
    WriteBytes(folder.Path("kept.txt"), "kept\r\n");
    // before is what the file holds while the new text is still buffered, after what it holds once
    // closed. For "kept.txt" the old line is there both times.
    const struct {
        const char* name;
        const char* mode;
        std::string before;
        std::string after;
    } cases[] = {{"new.txt", "w", "", "a\r\nb\r\n"},
                 {"new.dat", "wb", "", "a\nb\n"},
                 {"kept.txt", "a", "kept\r\n", "kept\r\na\r\nb\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FILE* file = platform::OpenFile(folder.Path(c.name).c_str(), c.mode);
        ASSERT_NE(nullptr, file);
        fputs("a\nb\n", file);
        // Without this check the bytes might have reached the file earlier, and the later
        // comparison would say nothing about CloseFileSynced.
        EXPECT_EQ(c.before, ReadBytes(folder.Path(c.name))) << "still in the stream's buffer";
        EXPECT_EQ(0, platform::CloseFileSynced(file));
        EXPECT_EQ(c.after, ReadBytes(folder.Path(c.name)));
    }
}

TEST(File, CloseFileSyncedNeedsNoRightToOpenTheFileAgain) {
    TempFolder folder;
    // The child runs as another user and must be able to create a file in this folder.
    chmod(folder.path().c_str(), 0777);
    const std::string path = folder.Path("queue.txt");
    ChildOutcome outcome = RunUnprivileged([&path] {
        // The file is created without write permission for anyone, its maker included. The stream
        // already open can still write, but a second open for writing is refused.
        umask(0222);
        FILE* file = platform::OpenFile(path.c_str(), "w");
        // Exit code 2 tells that the precondition failed: if the second open succeeds, the test
        // would prove nothing. Root passes permission checks, which is why the child gives up its
        // privileges.
        if (file == nullptr || platform::OpenFile(path.c_str(), "a") != nullptr) return 2;
        fputs("record\n", file);
        return platform::CloseFileSynced(file) == 0 ? 0 : 1;
    });
    if (outcome.exitCode == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(0, outcome.exitCode) << "2: the file was not read-only to its maker";
    EXPECT_EQ("record\r\n", ReadBytes(path));
}

TEST(File, CloseFileSyncedFailsWhenTheBytesDoNotReachTheFile) {
    for (const char* mode : {"w", "wb"}) {
        SCOPED_TRACE(mode);
        FILE* file = platform::OpenFile("/dev/full", mode);
        ASSERT_NE(nullptr, file);
        // The record fits in the buffer, so the failure is left for CloseFileSynced to find and
        // report.
        fputs("record\n", file);
        EXPECT_EQ(-1, platform::CloseFileSynced(file));
    }
}

TEST(File, QueryFileSizeGivesTheBytesOnDisk) {
    TempFolder folder;
    WriteBytes(folder.Path("empty.txt"), "");
    // Neither the CR LF pair nor the NUL may shorten the count: the five bytes are a, CR, LF, NUL
    // and z.
    WriteBytes(folder.Path("five.txt"), Bytes("a\r\n\0z", 5));
    // Starts with a poison value, so the 0 for the empty file must really have been stored.
    uint64_t size = 0xdeadbeef;
    EXPECT_EQ(0, platform::QueryFileSize(folder.Path("empty.txt").c_str(), &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0, platform::QueryFileSize(folder.Path("five.txt").c_str(), &size));
    EXPECT_EQ(5u, size);

    // On failure the caller's variable has to keep its value.
    size = 0xdeadbeef;
    EXPECT_EQ(-1, platform::QueryFileSize(folder.Path("missing.txt").c_str(), &size));
    EXPECT_EQ(0xdeadbeefu, size);
}
