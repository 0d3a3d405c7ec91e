// What the simulator records of each call, and the basket it asks for.
#include <fstream>
#include <iterator>

#include "tests/simulator/simulator_fixture.h"

namespace simulator_tests {
namespace {

// Byte i is seed + 7 * i, cut to eight bits: seed 1 gives 1, 8, 15, and byte 37 wraps from 260 to
// 4. Each seed starts at a different value, so buffers that were swapped or shifted do not compare
// equal.
std::string Pattern(std::size_t size, unsigned char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

// T must be trivially copyable and bytes must hold at least sizeof(T), as nothing here checks it.
// The callers build their pattern with exactly that size.
template <typename T>
T FromBytes(const std::string& bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

TEST_F(SimulatorTest, RecordsEveryCallAndTheBytesItReceived) {
    const UserAuthInt full = FromBytes<UserAuthInt>(Pattern(sizeof(UserAuthInt), 1));
    const UserAuthIntShort shortForm = FromBytes<UserAuthIntShort>(Pattern(sizeof(UserAuthIntShort), 2));
    std::string serial = Pattern(12, 3);
    std::string dialogs = Pattern(1, 4);
    std::string hash5 = Pattern(5, 5), hash41 = Pattern(41, 6), card20 = Pattern(20, 7);
    std::string card = Pattern(20, 8);
    std::string barcode = Pattern(512, 9);
    const CardTrackData tracks = FromBytes<CardTrackData>(Pattern(sizeof(CardTrackData), 10));
    const PinBlockRequest pin = FromBytes<PinBlockRequest>(Pattern(sizeof(PinBlockRequest), 11));

    // The entry points may write into what they are given, so they get copies, and the originals
    // stay as the expected bytes.
    UserAuthInt record = full;
    UserAuthIntShort shortRecord = shortForm;
    CardTrackData trackRecord = tracks;
    PinBlockRequest pinRecord = pin;
    std::string serialBuffer = serial, dialogsBuffer = dialogs, hash5Buffer = hash5, hash41Buffer = hash41,
                card20Buffer = card20, cardBuffer = card, barcodeBuffer = barcode;

    // The order of these calls fixes the numbers used below: GetLumbaVersion is 1, ProcessOwFull
    // is 2, and so on to DeleteZopra at 16. A call added in the middle shifts the numbers of all
    // that follow it.
    Bind<GetLumbaVersionFunction>("GetLumbaVersion")();
    ProcessOwFull(&record, sizeof record);
    ProcessOw(&shortRecord);
    Bind<PosInitFunction>("PosInit")("PINPADTIMEOUT=10;");
    Bind<GetSerialNumberFunction>("GetSerialNumber")(serialBuffer.data(), 12);
    Bind<GetDialogsConfigFunction>("GetDialogsConfig")(dialogsBuffer.data(), 1);
    Bind<ReadCardHashFunction>("ReadCardHash")(hash5Buffer.data(), hash41Buffer.data(), card20Buffer.data());
    Bind<ReadCardHash2Function>("ReadCardHash2")(hash5Buffer.data(), hash41Buffer.data());
    Bind<ReadCard2Function>("ReadCard2")(cardBuffer.data());
    Bind<ReadBarcodeFunction>("ReadBarcode")(512, barcodeBuffer.data());
    Bind<GetCardTrackFunction>("GetCardTrack")(&trackRecord);
    Bind<GetEncPinBlockFunction>("GetEncPinBlock")(&pinRecord);
    Bind<SetBasketOfGoodsCBFunction>("SetBasketOfGoodsCB")(nullptr);
    // ZopraRun and DeleteZopra take the handle made here, so the three calls must stay in this
    // order.
    void* handle = Bind<CreateZopraFunction>("CreateZopra")();
    Bind<ZopraRunFunction>("ZopraRun")(handle, 99);
    Bind<DeleteZopraFunction>("DeleteZopra")(handle);

    EXPECT_EQ(workspace_.SimulatorCalls(), (std::vector<std::string>{
                                               "GetLumbaVersion",
                                               "ProcessOwFull length=3019",
                                               "ProcessOw",
                                               "PosInit config=\"PINPADTIMEOUT=10;\"",
                                               "GetSerialNumber length=12",
                                               "GetDialogsConfig length=1",
                                               "ReadCardHash",
                                               "ReadCardHash2",
                                               "ReadCard2",
                                               "ReadBarcode size=512",
                                               "GetCardTrack",
                                               "GetEncPinBlock",
                                               "SetBasketOfGoodsCB",
                                               "CreateZopra",
                                               "ZopraRun operation=99",
                                               "DeleteZopra",
                                           }));
    // As received: the request before the answer was written into it.
    EXPECT_TRUE(BytesEqual(AsBytes(full), workspace_.SimulatorRecord(2, "ProcessOwFull")));
    EXPECT_TRUE(BytesEqual(AsBytes(shortForm), workspace_.SimulatorRecord(3, "ProcessOw")));
    EXPECT_EQ(workspace_.SimulatorRecord(4, "PosInit"), "PINPADTIMEOUT=10;");
    EXPECT_TRUE(BytesEqual(serial, workspace_.SimulatorRecord(5, "GetSerialNumber")));
    EXPECT_TRUE(BytesEqual(dialogs, workspace_.SimulatorRecord(6, "GetDialogsConfig")));
    // The three buffers are recorded as one run in argument order, 5 + 41 + 20 = 66 bytes.
    EXPECT_TRUE(BytesEqual(hash5 + hash41 + card20, workspace_.SimulatorRecord(7, "ReadCardHash")));
    // The second hash query received what the first one wrote.
    EXPECT_TRUE(BytesEqual(Padded("A1B2", 5) + Padded("5D41402ABC4B2A76B9719D911017C592AE0C8D21", 41),
                           workspace_.SimulatorRecord(8, "ReadCardHash2")));
    EXPECT_TRUE(BytesEqual(card, workspace_.SimulatorRecord(9, "ReadCard2")));
    EXPECT_TRUE(BytesEqual(barcode, workspace_.SimulatorRecord(10, "ReadBarcode")));
    EXPECT_TRUE(BytesEqual(AsBytes(tracks), workspace_.SimulatorRecord(11, "GetCardTrack")));
    EXPECT_TRUE(BytesEqual(AsBytes(pin), workspace_.SimulatorRecord(12, "GetEncPinBlock")));
    // These calls bring no request bytes. They still take a number and a line in the log, but
    // leave no .bin file, so the numbers of the files have gaps.
    for (const char* file : {"001-GetLumbaVersion.bin", "013-SetBasketOfGoodsCB.bin", "014-CreateZopra.bin",
                             "015-ZopraRun.bin", "016-DeleteZopra.bin"}) {
        EXPECT_FALSE(workspace_.Exists(std::string("record/") + file)) << file;
    }
}

TEST_F(SimulatorTest, RecordsTheLengthAsGivenAndTheBytesWithinTheRecord) {
    struct {
        UserAuthInt record;
        // Together with the record this makes 5019 bytes, so the length of 5000 below still lies
        // within the object.
        char beyond[2000];
    } big;
    for (int length : {5000, 100, -1}) {
        // The call before has written its answer into the record, so the filler is laid again each
        // time.
        std::memset(&big, 0x33, sizeof big);
        ProcessOwFull(&big.record, length);
    }
    // The log keeps the length as passed, while the bytes are limited to the record: 5000 gives
    // 3019 bytes, 100 gives 100, and -1 gives none.
    const std::string record(sizeof(UserAuthInt), '\x33');
    EXPECT_EQ(workspace_.SimulatorCalls(), (std::vector<std::string>{"ProcessOwFull length=5000",
                                                                     "ProcessOwFull length=100",
                                                                     "ProcessOwFull length=-1"}));
    EXPECT_TRUE(BytesEqual(record, workspace_.SimulatorRecord(1, "ProcessOwFull")));
    EXPECT_TRUE(BytesEqual(record.substr(0, 100), workspace_.SimulatorRecord(2, "ProcessOwFull")));
    EXPECT_EQ(workspace_.SimulatorRecord(3, "ProcessOwFull"), "");
}

TEST_F(SimulatorTest, NumbersCallsOnFromAnExistingLog) {
    // Nine lines already in the log make the next call the tenth, and the number is padded to
    // three digits in the file's name.
    std::string earlier;
    for (int i = 0; i < 9; ++i) earlier += "GetLumbaVersion\n";
    workspace_.WriteFile("record/calls.log", earlier);
    UserAuthInt record{};
    ProcessOwFull(&record, sizeof record);
    EXPECT_EQ(workspace_.SimulatorCalls().size(), 10u);
    EXPECT_EQ(workspace_.SimulatorCalls().back(), "ProcessOwFull length=3019");
    EXPECT_TRUE(workspace_.Exists("record/010-ProcessOwFull.bin"));

    // A folder that is not there yet is made.
    std::filesystem::remove_all(workspace_.RecordDirectory());
    // The number follows the log and not the calls made so far in this process, so with the log
    // gone it starts again at 001.
    ProcessOwFull(&record, sizeof record);
    EXPECT_EQ(workspace_.SimulatorCalls(), std::vector<std::string>{"ProcessOwFull length=3019"});
    EXPECT_TRUE(workspace_.Exists("record/001-ProcessOwFull.bin"));
}

TEST_F(SimulatorTest, RecordsPosInitTextAsReceived) {
    Bind<PosInitFunction>("PosInit")("a \"quoted\" text;");
    Bind<PosInitFunction>("PosInit")(nullptr);
    Bind<PosInitFunction>("PosInit")("");
    // Quotes inside the text are not escaped, so a log line cannot be split at its quotes. A null
    // text is written as a bare null, which tells it apart from an empty one in quotes.
    EXPECT_EQ(workspace_.SimulatorCalls(),
              (std::vector<std::string>{"PosInit config=\"a \"quoted\" text;\"", "PosInit config=null",
                                        "PosInit config=\"\""}));
}

TEST_F(SimulatorTest, RecordsNothingWithoutARecordFolder) {
    ::unsetenv("DROVIK_SIM_RECORD_DIR");
    UserAuthInt record{};
    ProcessOwFull(&record, sizeof record);
    EXPECT_FALSE(workspace_.Exists("record/calls.log"));
}

// ---- Basket --------------------------------------------------------------------

struct BasketFixture {
    BasketOfGoods basket{};
    // basket.Items points here after SetUp, so the items live as long as the basket that refers to
    // them.
    BasketItem items[3]{};
    // Makes the callback hand back no basket at all, which is a different case from a basket
    // without items.
    bool returnNull = false;
    int calls = 0;
    std::string logAtCall;        // calls.log as it stood when the callback ran
    std::string responseAtCall;   // the record's answer field then
    std::string logPath;
    // Set by a test that wants responseAtCall, before it makes the call; null skips that snapshot.
    // It points to a local of the test, and SetUp clears it before the next one.
    const UserAuthInt* record = nullptr;
} g_basket;

// The callback takes no arguments, so it reaches the test's data through g_basket. It copies the
// log and the answer field as they are at that moment, which lets a test check what had happened
// before the basket was asked for. The basket it returns is global and so outlives the call.
BasketOfGoods* BasketCallback() {
    ++g_basket.calls;
    std::ifstream log(g_basket.logPath, std::ios::binary);
    g_basket.logAtCall.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    if (g_basket.record != nullptr) g_basket.responseAtCall.assign(g_basket.record->responseCode, 4);
    return g_basket.returnNull ? nullptr : &g_basket.basket;
}

class BasketTest : public SimulatorTest {
public:
    void SetUp() override {
        SimulatorTest::SetUp();
        // The global is shared by the tests of this class, so counts and snapshots from an earlier
        // test must go. This has to come before the fields below are filled, as it clears them
        // all.
        g_basket = BasketFixture{};
        g_basket.logPath = workspace_.Path("record/calls.log");
        BasketOfGoods& basket = g_basket.basket;
        // Four different bytes, so a changed byte order would show in the recorded basket.
        basket.BasketVersion = 0x01020304;
        basket.CurrencyCode = 643;
        // Negative and too large for 32 bits, so a cut value or a lost sign would show.
        basket.TotalAmount = -123456789012345LL;
        SetText(basket.SaleNumber, "SALE-0042");
        // The length fields are filled by hand and must follow the texts: "SALE-0042" has 9
        // characters, "Goods 0" has 7 and the commodity code has 11 digits plus the item's own,
        // 12.
        basket.SaleNumberLen = 9;
        basket.ItemsNumber = 3;
        basket.Items = g_basket.items;
        // Each item differs from the others in its name, code, dispenser and amounts, so an item
        // recorded twice or out of order does not compare equal.
        for (int i = 0; i < 3; ++i) {
            BasketItem& item = g_basket.items[i];
            item.GoodsVersion = 1;
            SetText(item.ProductName, "Goods " + std::to_string(i));
            item.ProductNameLen = 7;
            SetText(item.CommodityCode, "46000000000" + std::to_string(i));
            item.CommodityCodeLen = 12;
            item.DispenserNumber = static_cast<uint8_t>(i);
            item.Measure = 'k';
            item.Exponenta = 3;
            item.Quantity = 1500u + i;
            item.Price = 10000 + i;
            item.Amount = 15000 + i;
        }
        // This registration is itself logged as call 1, so the first call a test makes is number 2
        // and the basket asked for during it is number 3.
        Bind<SetBasketOfGoodsCBFunction>("SetBasketOfGoodsCB")(&BasketCallback);
    }

    // The expected record is the basket's raw bytes, including the value of its Items pointer,
    // followed by the first items from the array. The count must not exceed the three that exist.
    std::string BasketBytes(int items) const {
        return AsBytes(g_basket.basket) +
               std::string(reinterpret_cast<const char*>(g_basket.items), items * sizeof(BasketItem));
    }
};

TEST_F(BasketTest, RecordsTheBasketTheCallbackReturnsByteForByte) {
    // Two items are asked for although ItemsNumber says 3, so the scenario's count is the one that
    // must win.
    workspace_.WriteScenario("basket.call=ProcessOwFull\nbasket.items=2\n");
    UserAuthInt record{};
    // A request value in the answer field: if the answer were written first, the callback would
    // see that answer instead of REQ.
    SetText(record.responseCode, "REQ");
    g_basket.record = &record;
    EXPECT_EQ(ProcessOwFull(&record, sizeof record), 0);

    EXPECT_EQ(g_basket.calls, 1);
    // The call's own line is already in the log when the callback runs, while the basket's line is
    // not.
    EXPECT_EQ(g_basket.logAtCall, "SetBasketOfGoodsCB\nProcessOwFull length=3019\n");
    EXPECT_EQ(g_basket.responseAtCall, Padded("REQ", 4));  // asked before answering
    EXPECT_EQ(workspace_.SimulatorCalls(), (std::vector<std::string>{"SetBasketOfGoodsCB",
                                                                     "ProcessOwFull length=3019", "basket items=2"}));
    const std::string recorded = workspace_.SimulatorRecord(3, "basket");
    // An item takes 65 bytes, so two add 130 to the size of the basket itself.
    EXPECT_EQ(recorded.size(), sizeof(BasketOfGoods) + 2 * 65);
    EXPECT_TRUE(BytesEqual(BasketBytes(2), recorded));
}

TEST_F(BasketTest, TakesTheItemCountFromTheBasketUnlessTold) {
    workspace_.WriteScenario("basket.call=GetEncPinBlock\n");
    PinBlockRequest request{};
    Bind<GetEncPinBlockFunction>("GetEncPinBlock")(&request);
    EXPECT_EQ(workspace_.SimulatorCalls().back(), "basket items=3");
    EXPECT_TRUE(BytesEqual(BasketBytes(3), workspace_.SimulatorRecord(3, "basket")));

    // ItemsNumber is still 3, but without an array there is nothing to read, so the count falls to
    // 0 and just the basket's own bytes are recorded.
    g_basket.basket.Items = nullptr;
    Bind<GetEncPinBlockFunction>("GetEncPinBlock")(&request);
    EXPECT_EQ(workspace_.SimulatorCalls().back(), "basket items=0");
    // The basket takes a number of its own: the second GetEncPinBlock is call 4 and its basket is
    // 5.
    EXPECT_TRUE(BytesEqual(AsBytes(g_basket.basket), workspace_.SimulatorRecord(5, "basket")));
}

TEST_F(BasketTest, RecordsANullBasket) {
    workspace_.WriteScenario("basket.call=ProcessOw\n");
    g_basket.returnNull = true;
    UserAuthIntShort record{};
    EXPECT_EQ(ProcessOw(&record), 0);
    // The operation goes on without a basket and gives the default answer.
    EXPECT_EQ(std::string(record.responseCode, 4), Padded("000", 4));
    EXPECT_EQ(workspace_.SimulatorCalls(),
              (std::vector<std::string>{"SetBasketOfGoodsCB", "ProcessOw", "basket null"}));
    EXPECT_FALSE(workspace_.Exists("record/003-basket.bin"));
}

TEST_F(BasketTest, AsksOnlyDuringTheNamedEntryAndOnlyWithACallback) {
    workspace_.WriteScenario("basket.call=ProcessOw\n");
    UserAuthInt record{};
    ProcessOwFull(&record, sizeof record);
    EXPECT_EQ(g_basket.calls, 0);

    // Passing null removes the callback, so even the entry named in the scenario asks for nothing.
    // The removal is logged like any other call.
    Bind<SetBasketOfGoodsCBFunction>("SetBasketOfGoodsCB")(nullptr);
    ProcessOw(reinterpret_cast<UserAuthIntShort*>(&record));
    EXPECT_EQ(g_basket.calls, 0);
    EXPECT_EQ(workspace_.SimulatorCalls(),
              (std::vector<std::string>{"SetBasketOfGoodsCB", "ProcessOwFull length=3019", "SetBasketOfGoodsCB",
                                        "ProcessOw"}));
}

// A call set to throw still runs the callback and logs the basket first, so the basket's line is
// the last one in the log.
TEST_F(BasketTest, AsksBeforeAThrow) {
    workspace_.WriteScenario("basket.call=ProcessOwFull\nProcessOwFull.throw=1\n");
    UserAuthInt record{};
    EXPECT_THROW(ProcessOwFull(&record, sizeof record), std::runtime_error);
    EXPECT_EQ(g_basket.calls, 1);
    EXPECT_EQ(workspace_.SimulatorCalls().back(), "basket items=3");
}

}  // namespace
}  // namespace simulator_tests
