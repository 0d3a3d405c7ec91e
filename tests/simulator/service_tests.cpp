// The service queries, the object entries and the results and throws of every entry.
#include <random>

#include "tests/simulator/simulator_fixture.h"

namespace simulator_tests {
namespace {

// No expected text here contains this byte and it is not zero, so a byte the simulator left alone
// can be told from both text and zero padding.
constexpr char kGuard = '\xEE';
// Forty characters, so in a 41-byte buffer exactly one byte of padding follows them.
constexpr char kHash41[] = "5D41402ABC4B2A76B9719D911017C592AE0C8D21";

// A buffer of `width` bytes followed by guard bytes, all set to kGuard.
std::string Guarded(std::size_t width) { return std::string(width + 8, kGuard); }
// The expected counterpart of Guarded. `bytes` must already have the full buffer width, because
// the whole strings are compared: "00012" gives 13 bytes, the length of Guarded(5).
std::string WithGuard(const std::string& bytes) { return bytes + std::string(8, kGuard); }

// Table for the tests that put the same demand on many entries. Each `line` must equal the text
// the simulator logs for the arguments in its lambda, so a changed length or argument needs a
// changed line too. The lambdas look the entry up only when called, in the library of the fixture
// passed to them.
std::vector<EntryCall> AllEntries() {
    return {
        {"ProcessOwFull", "ProcessOwFull length=3019",
         [](SimulatorTest& t) {
             // The recorded line carries the length passed, so it matches only while
             // sizeof(UserAuthInt) is 3019.
             UserAuthInt record{};
             return t.ProcessOwFull(&record, sizeof record);
         }},
        {"ProcessOw", "ProcessOw",
         [](SimulatorTest& t) {
             UserAuthIntShort record{};
             return t.ProcessOw(&record);
         }},
        {"CreateZopra", "CreateZopra",
         [](SimulatorTest& t) { return t.Bind<CreateZopraFunction>("CreateZopra")() != nullptr ? 1 : 0; }},
        {"ZopraRun", "ZopraRun operation=99",
         [](SimulatorTest& t) { return t.Bind<ZopraRunFunction>("ZopraRun")(nullptr, 99); }},
        {"DeleteZopra", "DeleteZopra",
         [](SimulatorTest& t) { return t.Bind<DeleteZopraFunction>("DeleteZopra")(nullptr); }},
        {"GetLumbaVersion", "GetLumbaVersion",
         [](SimulatorTest& t) { return t.Bind<GetLumbaVersionFunction>("GetLumbaVersion")(); }},
        {"PosInit", "PosInit config=\"PINPADTIMEOUT=10;\"",
         [](SimulatorTest& t) { return t.Bind<PosInitFunction>("PosInit")("PINPADTIMEOUT=10;"); }},
        {"GetSerialNumber", "GetSerialNumber length=12",
         [](SimulatorTest& t) {
             // The buffer can stay uninitialised because callers of the table look only at the
             // returned number. Its size is the 12 in the recorded line.
             char serial[12];
             return t.Bind<GetSerialNumberFunction>("GetSerialNumber")(serial, sizeof serial);
         }},
        {"GetDialogsConfig", "GetDialogsConfig length=1",
         [](SimulatorTest& t) {
             char configuration[1];
             return t.Bind<GetDialogsConfigFunction>("GetDialogsConfig")(configuration, 1);
         }},
        {"ReadCardHash", "ReadCardHash",
         [](SimulatorTest& t) {
             // This entry is given no lengths, so the arrays must have the full widths it fills:
             // 5, 41 and 20 bytes.
             char a[5], b[41], c[20];
             return t.Bind<ReadCardHashFunction>("ReadCardHash")(a, b, c);
         }},
        {"ReadCardHash2", "ReadCardHash2",
         [](SimulatorTest& t) {
             char a[5], b[41];
             return t.Bind<ReadCardHash2Function>("ReadCardHash2")(a, b);
         }},
        {"ReadCard2", "ReadCard2",
         [](SimulatorTest& t) {
             char card[20];
             return t.Bind<ReadCard2Function>("ReadCard2")(card);
         }},
        {"ReadBarcode", "ReadBarcode size=512",
         [](SimulatorTest& t) {
             // The size goes before the buffer here, unlike in the text queries above, and shows
             // up as size=512 in the recorded line.
             char barcode[512];
             return t.Bind<ReadBarcodeFunction>("ReadBarcode")(sizeof barcode, barcode);
         }},
        {"GetCardTrack", "GetCardTrack",
         [](SimulatorTest& t) {
             CardTrackData tracks{};
             return t.Bind<GetCardTrackFunction>("GetCardTrack")(&tracks);
         }},
        {"GetEncPinBlock", "GetEncPinBlock",
         [](SimulatorTest& t) {
             PinBlockRequest request{};
             return t.Bind<GetEncPinBlockFunction>("GetEncPinBlock")(&request);
         }},
        {"SetBasketOfGoodsCB", "SetBasketOfGoodsCB",
         [](SimulatorTest& t) { return t.Bind<SetBasketOfGoodsCBFunction>("SetBasketOfGoodsCB")(nullptr); }},
    };
}

// Writes no scenario, so the simulator answers with its built-in texts. Each buffer is compared
// together with its guard, which shows a missing write, wrong padding and a write past the end in
// one check.
TEST_F(SimulatorTest, ServiceQueriesFillTheirBuffersByDefault) {
    std::string serial = Guarded(12);
    EXPECT_EQ(Bind<GetSerialNumberFunction>("GetSerialNumber")(serial.data(), 12), 0);
    EXPECT_TRUE(BytesEqual(WithGuard(Padded("00012345", 12)), serial));

    // A buffer shorter than the text receives only what fits and no terminator: "00012345" in five
    // bytes is "00012".
    std::string shortSerial = Guarded(5);
    Bind<GetSerialNumberFunction>("GetSerialNumber")(shortSerial.data(), 5);
    EXPECT_TRUE(BytesEqual(WithGuard("00012"), shortSerial));

    // One byte holds the whole answer "0", so no terminator follows it here either.
    std::string dialogs = Guarded(1);
    EXPECT_EQ(Bind<GetDialogsConfigFunction>("GetDialogsConfig")(dialogs.data(), 1), 0);
    EXPECT_TRUE(BytesEqual(WithGuard("0"), dialogs));

    // The three texts are 4, 40 and 16 characters long in fields of 5, 41 and 20 bytes, so each
    // one also shows its padding being written.
    std::string hash5 = Guarded(5), hash41 = Guarded(41), card = Guarded(20);
    EXPECT_EQ(Bind<ReadCardHashFunction>("ReadCardHash")(hash5.data(), hash41.data(), card.data()), 0);
    EXPECT_TRUE(BytesEqual(WithGuard(Padded("A1B2", 5)), hash5));
    EXPECT_TRUE(BytesEqual(WithGuard(Padded(kHash41, 41)), hash41));
    EXPECT_TRUE(BytesEqual(WithGuard(Padded(kMaskedCard, 20)), card));

    // The buffers are filled afresh, otherwise the bytes left by ReadCardHash would satisfy the
    // comparison even if ReadCardHash2 wrote nothing.
    hash5 = Guarded(5), hash41 = Guarded(41);
    EXPECT_EQ(Bind<ReadCardHash2Function>("ReadCardHash2")(hash5.data(), hash41.data()), 0);
    EXPECT_TRUE(BytesEqual(WithGuard(Padded("A1B2", 5)), hash5));
    EXPECT_TRUE(BytesEqual(WithGuard(Padded(kHash41, 41)), hash41));

    card = Guarded(20);
    EXPECT_EQ(Bind<ReadCard2Function>("ReadCard2")(card.data()), 0);
    EXPECT_TRUE(BytesEqual(WithGuard(Padded(kMaskedCard, 20)), card));

    // A barcode is not padded, and the result is its length, not a zero status. 13 bytes are
    // written and the other 499 of the 512 keep the guard value.
    std::string barcode(512, kGuard);
    EXPECT_EQ(Bind<ReadBarcodeFunction>("ReadBarcode")(512, barcode.data()), 13);
    EXPECT_TRUE(BytesEqual("4600000000000" + std::string(499, kGuard), barcode));

    // Filling the struct with the guard value first makes any byte the entry fails to write differ
    // from the expected struct. That one starts uninitialised, so the SetText calls must between
    // them cover every byte compared.
    CardTrackData tracks;
    std::memset(&tracks, kGuard, sizeof tracks);
    EXPECT_EQ(Bind<GetCardTrackFunction>("GetCardTrack")(&tracks), 0);
    CardTrackData expectedTracks;
    SetText(expectedTracks.text1, "B4000000000000002^TEST/CARDHOLDER^30122010000000000000");
    SetText(expectedTracks.text2, "4000000000000002=30122010000000000000");
    SetText(expectedTracks.text3, "014000000000000000=000000000000000000000000");
    SetText(expectedTracks.text4, kMaskedCard);
    SetText(expectedTracks.text5, "TEST/CARDHOLDER");
    EXPECT_TRUE(BytesEqual(AsBytes(expectedTracks), AsBytes(tracks)));

    PinBlockRequest request;
    std::memset(&request, kGuard, sizeof request);
    SetText(request.cardNumber, "4000000000000002");
    SetText(request.pinKey, "0123456789ABCDEF");
    request.masterKey = '1';
    // Copied after the inputs are set and before the call, so it holds the card number, the keys
    // and the guard bytes as they were. Only the three answers are then changed, so the comparison
    // also shows that the entry leaves the rest of the request alone.
    PinBlockRequest expectedRequest = request;
    SetText(expectedRequest.answer1, "00");
    SetText(expectedRequest.answer2, "8A3F5C1E9B7D2046");
    SetText(expectedRequest.answer3, "FFFF0123456789E00001");
    EXPECT_EQ(Bind<GetEncPinBlockFunction>("GetEncPinBlock")(&request), 0);
    EXPECT_TRUE(BytesEqual(AsBytes(expectedRequest), AsBytes(request)));
}

// Follows one object through its life: the handle from CreateZopra goes to the run, set and get
// calls and is given up last, in DeleteZopra.
TEST_F(SimulatorTest, ObjectAndVersionEntriesAnswerByDefault) {
    EXPECT_EQ(Bind<GetLumbaVersionFunction>("GetLumbaVersion")(), 2);
    EXPECT_EQ(Bind<PosInitFunction>("PosInit")("PINPADTIMEOUT=10;"), 0);
    void* handle = Bind<CreateZopraFunction>("CreateZopra")();
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(Bind<ZopraRunFunction>("ZopraRun")(handle, 99), 0);
    // ZopraGet reports success but writes nothing, so the earlier content of the buffer must
    // survive the call.
    char value[8] = "keep";
    EXPECT_EQ(Bind<int (*)(void*, int, const char*)>("ZopraSet")(handle, 1, "x"), 0);
    EXPECT_EQ(Bind<int (*)(void*, int, char*, int)>("ZopraGet")(handle, 1, value, sizeof value), 0);
    EXPECT_STREQ(value, "keep");
    EXPECT_EQ(Bind<DeleteZopraFunction>("DeleteZopra")(handle), 0);
}

// Replaces the built-in texts with ones that are too long, exactly as wide as the field, empty, or
// contain a zero byte, and checks that the field width still decides what is written.
TEST_F(SimulatorTest, ServiceTextsComeFromTheScenarioWithinTheirWidths) {
    workspace_.WriteScenario(
        "GetSerialNumber.text=ABCDEFGHIJKLMNOP\n"
        "GetDialogsConfig.text=1;2\n"
        "ReadCardHash.text1=ABCDEFG\n"
        "ReadCardHash.text2=\n"
        "ReadCardHash.text3=12345678901234567890\n"
        "ReadCard2.text=\\x001\n"
        "GetCardTrack.text3=" + std::string(108, 'T') + "\n"
        "GetEncPinBlock.text3=" + std::string(40, 'K') + "\n");

    // Sixteen letters are given, and the first twelve fill the buffer without a terminator.
    std::string serial = Guarded(12);
    Bind<GetSerialNumberFunction>("GetSerialNumber")(serial.data(), 12);
    EXPECT_TRUE(BytesEqual(WithGuard("ABCDEFGHIJKL"), serial));

    std::string dialogs = Guarded(4);
    Bind<GetDialogsConfigFunction>("GetDialogsConfig")(dialogs.data(), 4);
    EXPECT_TRUE(BytesEqual(WithGuard(Padded("1;2", 4)), dialogs));

    // Seven letters are cut to five. The empty value counts as a text of its own: it clears all 41
    // bytes and does not bring back the default hash. The twenty digits fit exactly.
    std::string hash5 = Guarded(5), hash41 = Guarded(41), card = Guarded(20);
    Bind<ReadCardHashFunction>("ReadCardHash")(hash5.data(), hash41.data(), card.data());
    EXPECT_TRUE(BytesEqual(WithGuard("ABCDE"), hash5));
    EXPECT_TRUE(BytesEqual(WithGuard(std::string(41, '\0')), hash41));
    EXPECT_TRUE(BytesEqual(WithGuard("12345678901234567890"), card));

    // The scenario holds the characters \x001. The escape takes two hex digits, so the text is a
    // zero byte followed by '1', and the zero byte must not end it.
    card = Guarded(20);
    Bind<ReadCard2Function>("ReadCard2")(card.data());
    EXPECT_TRUE(BytesEqual(WithGuard(Padded(Bytes({0, '1'}), 20)), card));

    // text3 is read with an explicit length because 108 characters leave no terminator. text4 is
    // not named in the scenario, so it keeps its default.
    CardTrackData tracks{};
    Bind<GetCardTrackFunction>("GetCardTrack")(&tracks);
    EXPECT_EQ(std::string(tracks.text3, 108), std::string(108, 'T'));
    EXPECT_EQ(std::string(tracks.text4, 21), Padded(kMaskedCard, 21));

    // Puts guard bytes directly behind the request. Forty characters are offered for answer3 and
    // 32 are kept; a copy running past the end of the request would change the guard.
    struct {
        PinBlockRequest request;
        char guard[8];
    } pin;
    std::memset(&pin, kGuard, sizeof pin);
    Bind<GetEncPinBlockFunction>("GetEncPinBlock")(&pin.request);
    EXPECT_EQ(std::string(pin.request.answer3, 32), std::string(32, 'K'));
    EXPECT_EQ(std::string(pin.guard, 8), std::string(8, kGuard));
}

TEST_F(SimulatorTest, ReadBarcodeWritesAtMostTheSizeAndReturnsTheCount) {
    // In the first case \0 stands for a zero byte and the 34 after it is plain text, so five bytes
    // result. A size of 2 cuts the same value to "12". A scenario result of -1 replaces the
    // returned count, yet the default barcode is still written. A size of 0 writes nothing and
    // returns 0.
    struct Case {
        std::string scenario;
        int size;
        int result;
        std::string written;
    } cases[] = {
        {"ReadBarcode.bytes=12\\034\n", 512, 5, Bytes({'1', '2', 0, '3', '4'})},
        {"ReadBarcode.bytes=12\\034\n", 2, 2, "12"},
        {"ReadBarcode.bytes=\n", 512, 0, ""},
        {"ReadBarcode.result=-1\n", 512, -1, "4600000000000"},
        {"", 0, 0, ""},
    };
    // One loaded library serves all the cases, so this also relies on the simulator taking up a
    // scenario rewritten between calls.
    for (const Case& c : cases) {
        workspace_.WriteScenario(c.scenario);
        // Eight bytes more than the largest size passed, so an overrun shows even when the size is
        // 512.
        std::string barcode(520, kGuard);
        EXPECT_EQ(Bind<ReadBarcodeFunction>("ReadBarcode")(c.size, barcode.data()), c.result) << c.scenario;
        EXPECT_TRUE(BytesEqual(c.written + std::string(520 - c.written.size(), kGuard), barcode)) << c.scenario;
    }
}

TEST_F(SimulatorTest, EveryEntryReturnsTheScenarioResult) {
    for (const EntryCall& entry : AllEntries()) {
        workspace_.WriteScenario(entry.entry + ".result=-7\n");
        // CreateZopra returns a pointer, which its lambda turns into 1 or 0. A result of -7 must
        // still give a non-null handle, hence 1.
        const int expected = entry.entry == "CreateZopra" ? 1 : -7;
        EXPECT_EQ(entry.call(*this), expected) << entry.entry;
    }
    // Zero is the result that makes CreateZopra return a null handle.
    workspace_.WriteScenario("CreateZopra.result=0\n");
    EXPECT_EQ(Bind<CreateZopraFunction>("CreateZopra")(), nullptr);
    workspace_.WriteScenario("GetLumbaVersion.result=99999999999\n");  // not an int: ignored
    EXPECT_EQ(Bind<GetLumbaVersionFunction>("GetLumbaVersion")(), 2);
}

TEST_F(SimulatorTest, EveryEntryThrowsWhenToldAfterRecordingTheCall) {
    for (const EntryCall& entry : AllEntries()) {
        // The log must hold just the line of the entry under test, so the previous round's log
        // goes first. Removing a file that does not exist is no error, which covers the first
        // round.
        std::filesystem::remove(workspace_.Path("record/calls.log"));
        std::filesystem::remove(workspace_.Path("work/cheque.txt"));
        workspace_.WriteScenario(entry.entry + ".throw=1\n");
        EXPECT_THROW(entry.call(*this), std::runtime_error) << entry.entry;
        // The call must be in the log although it threw, so recording has to come before the
        // throw.
        EXPECT_EQ(workspace_.SimulatorCalls(), std::vector<std::string>{entry.line}) << entry.entry;
        EXPECT_FALSE(workspace_.Exists("work/cheque.txt")) << entry.entry;
    }
}

// The recorded copy shows the record as it was passed in, and the caller's record must still equal
// it. An answer written before the throw would change the 0xEE bytes.
TEST_F(SimulatorTest, AThrowingOperationLeavesTheRecordAlone) {
    workspace_.WriteScenario("ProcessOwFull.throw=1\n");
    UserAuthInt record = FilledRecord(0xEE);
    EXPECT_THROW(ProcessOwFull(&record, sizeof record), std::runtime_error);
    EXPECT_TRUE(BytesEqual(AsBytes(FilledRecord(0xEE)), AsBytes(record)));
    EXPECT_TRUE(BytesEqual(AsBytes(FilledRecord(0xEE)), workspace_.SimulatorRecord(1, "ProcessOwFull")));
}

TEST_F(SimulatorTest, SkipsBadScenarioLinesAndKeepsTheGoodOnes) {
    // Mixes lines to be skipped with lines that must count. A key ends at the first '=', so the
    // value a=b stays whole, and '#' starts a comment only as the first non-blank character.
    // Blanks are dropped around a key but kept in a value.
    workspace_.WriteScenario(
        "# answer.responseCode=11\n"
        "   # indented comment\n"
        "\n"
        "   \t\n"
        "no equals sign\n"
        "=value without a key\n"
        "answer.responseCode=\\q\n"   // unknown escape
        "answer.authCode=\\x4\n"      // short hex escape
        "answer.pan=trailing\\\n"     // lone backslash
        "ProcessOwFull.result=abc\n"
        "answer.rrn=RRN1\r\n"         // CR LF line end
        "  answer.terminalID =T1\n"   // blanks around the key
        "answer.text_message=a=b # not a comment\n"
        "answer.cardType= padded \n"
        "answer.date=last line without a newline");
    UserAuthInt record{};
    EXPECT_EQ(ProcessOwFull(&record, sizeof record), 0);

    // Starts from the default approval, so the skipped lines must leave their fields at the
    // defaults: authCode stays A1B2C3 and responseCode stays 000. Only the good lines are laid
    // over it.
    UserAuthInt expected = Approved(UserAuthInt{});
    SetText(expected.rrn, "RRN1");
    SetText(expected.terminalID, "T1");
    SetText(expected.text_message, "a=b # not a comment");
    SetText(expected.cardType, " padded ");
    // The last line counts without a newline, and its value is cut to the seven characters the
    // field takes.
    SetText(expected.date, "last li");
    EXPECT_TRUE(BytesEqual(AsBytes(expected), AsBytes(record)));
}

TEST_F(SimulatorTest, SurvivesAnyScenarioFile) {
    // The fixed seed yields the same files on each run, so a failure can be repeated. The raw
    // generator output is used because the standard fixes it, while the results of its
    // distributions may differ between libraries.
    std::mt19937 random(20240601);
    static const char kAlphabet[] = "answer.@[]=\\x0123456789ABCDEFresultthrowbasketcalltextcheque#\r\n\t \0\xFF";
    // Built with an explicit length because the alphabet contains a zero byte, where a plain C
    // string would end and lose the \xFF after it. The 1 taken off is the literal's own
    // terminator.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    for (int round = 0; round < 40; ++round) {
        std::string scenario;
        for (int i = 0; i < 2000; ++i) scenario += alphabet[random() % alphabet.size()];
        // Well-formed keys with hostile values.
        scenario += "\nanswer@2147483647=x\nanswer@99999999999999999999=x\nbasket.items=-4\n"
                    "answer[0].responseCode=1\nanswer[-1]@0=1\nanswer[99999999999]@0=1\n"
                    "cheque.file=" + workspace_.Path("no/such/folder/cheque.txt") + "\n";
        // The well-formed lines come after the random text and begin with a newline, so they stand
        // on lines of their own. They try call numbers at and beyond the int limit, a negative
        // item count, bad indexes and a cheque path in a folder that does not exist.
        workspace_.WriteScenario(scenario);
        // Results are ignored: a round passes if the calls return or throw std::runtime_error. A
        // crash or another exception type fails the test.
        for (const EntryCall& entry : AllEntries()) {
            try {
                entry.call(*this);
            } catch (const std::runtime_error&) {
                // a random line may well ask for a throw
            }
        }
    }
    // The file has to go before a folder can take its name. A scenario that cannot be read as a
    // file must then leave the default version, 2.
    std::filesystem::remove(workspace_.ScenarioPath());
    workspace_.WriteFile("scenario.txt/inside", "a scenario path that is a folder");
    EXPECT_EQ(Bind<GetLumbaVersionFunction>("GetLumbaVersion")(), 2);
}

}  // namespace
}  // namespace simulator_tests
