// The basket of goods as the library receives it through the callback, with Ostrel
// run as a process against the simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/payment_library.h"
#include "test_support.h"

using namespace test_support;

namespace {

// The items carry no Amount and no lengths, so those have to be worked out by the program. 2 *
// 1000 = 2000 and 1500 * 800 / 1000 = 1200 add up to the TotalAmount of 3200.
const char kGoods[] =
    "{\"BasketVersion\":1,\"CurrencyCode\":643,\"TotalAmount\":3200,\"SaleNumber\":\"S-17\",\n"
    " \"Items\":[{\"ProductName\":\"\xD0\x9C\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE \xD0\xBF\xD0\xB0\xD1\x81\xD1\x82\xD0\xB5"
    "\xD1\x80\xD0\xB8\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xBE\xD0\xB5\",\"Quantity\":2,\"Price\":1000},\n"
    "           {\"ProductName\":\"Th\xC3\xA9 noir\",\"CommodityCode\":\"4600\",\"Measure\":\"kg\",\"Exponenta\":3,"
    "\"Quantity\":1500,\"Price\":800}]}";

// The copy stops before Items because that address belongs to another process and cannot be
// predicted. Zeroing first makes the rest of SaleNumber comparable, and leaves SaleNumberLen at 0
// because the goods file gives none.
std::string ExpectedBasketWithoutItemsAddress() {
    BasketOfGoods basket;
    std::memset(&basket, 0, sizeof basket);
    basket.BasketVersion = 1;
    basket.CurrencyCode = 643;
    basket.TotalAmount = 3200;
    std::memcpy(basket.SaleNumber, "S-17", 4);
    basket.ItemsNumber = 2;
    return std::string(reinterpret_cast<const char*>(&basket), offsetof(BasketOfGoods, Items));
}

// The record as the program under test lays it out: the items pointer is 4 bytes
// wide in the 32-bit Windows build.
std::size_t BasketRecordSize() { return offsetof(BasketOfGoods, Items) + ProgramPointerSize(); }

std::string ExpectedItems() {
    BasketItem items[2];
    // Fields the goods file does not mention, such as GoodsVersion and the first item's
    // CommodityCode, are expected to be zero.
    std::memset(items, 0, sizeof items);
    // "Молоко пастеризованное" has 22 characters: the field keeps the 16 that fit, with no terminator.
    std::memcpy(items[0].ProductName, Cp1251("Молоко пастеризо").data(), 16);
    items[0].ProductNameLen = 16;
    items[0].Quantity = 2;
    items[0].Price = 1000;
    items[0].Amount = 2000;
    // "é" has no byte in CP1251: the name stops before it and never takes a look-alike "e".
    std::memcpy(items[1].ProductName, "Th", 2);
    items[1].ProductNameLen = 2;
    std::memcpy(items[1].CommodityCode, "4600", 4);
    items[1].CommodityCodeLen = 4;
    // Measure holds one byte, the first of "kg".
    items[1].Measure = 'k';
    items[1].Exponenta = 3;
    items[1].Quantity = 1500;
    items[1].Price = 800;
    // Exponenta 3 makes the quantity thousandths: 1500 * 800 / 1000 = 1200.
    items[1].Amount = 1200;
    return std::string(reinterpret_cast<const char*>(items), sizeof items);
}

class OstrelBasket : public ::testing::Test {
protected:
    void SetUp() override {
        // LocationPath makes Ostrel load the simulator as its payment library. The simulator
        // follows the scenario file and records the calls it gets, which the tests read back.
        workspace.SetLibrarySetting("LocationPath", SimulatorLibrary());
        workspace.SetLibrarySetting("ExchangePath", workspace.Path("exchange"));
        workspace.WriteFile("goods/basket.json", kGoods);
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        return RunProcess(ProgramPath("Ostrel"), arguments, workspace.Environment(), workspace.Path("work"));
    }

    Workspace workspace;
};

TEST_F(OstrelBasket, LibraryReceivesTheBasketThroughTheCallback) {
    // The scenario names the library call during which the simulator asks for the basket, and how
    // many items it records.
    workspace.WriteScenario("basket.call=ProcessOwFull\nbasket.items=2\n");
    ProcessResult result = Run({"/o1", "/a3200", "/c643", "--goods-file=" + workspace.Path("goods/basket.json")});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "SetBasketOfGoodsCB", "ProcessOwFull length=3019",
                                        "basket items=2"}),
              workspace.SimulatorCalls());
    // 4 is the place of the "basket items=2" entry in the call list checked above.
    std::string received = workspace.SimulatorRecord(4, "basket");
    // The items follow the basket record directly. With 60 bytes before Items, an 8-byte pointer
    // and 65 bytes an item, that is 68 + 130 = 198 bytes, or 194 with a 4-byte pointer.
    ASSERT_EQ(BasketRecordSize() + 2 * sizeof(BasketItem), received.size());
    EXPECT_TRUE(BytesEqual(ExpectedBasketWithoutItemsAddress(), received.substr(0, offsetof(BasketOfGoods, Items))));
    EXPECT_TRUE(BytesEqual(ExpectedItems(), received.substr(BasketRecordSize())));
    EXPECT_TRUE(workspace.Exists("exchange/output.dat"));
}

TEST_F(OstrelBasket, GoodsPathWithBackslashesAndAServiceQuery) {
    workspace.WriteScenario("basket.call=GetSerialNumber\nbasket.items=2\n");
    std::string path = workspace.Path("goods/basket.json");
    // Every separator is turned round, so the file is found only if the program accepts
    // backslashes throughout the path.
    for (char& c : path) c = c == '/' ? '\\' : c;
    ProcessResult result = Run({"/gs", "--goods-file=" + path});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("basket items=2", workspace.SimulatorCalls().back());
    // The items start after the program's own pointer width, not this test's, hence
    // BasketRecordSize.
    EXPECT_TRUE(BytesEqual(ExpectedItems(), workspace.SimulatorRecord(4, "basket").substr(BasketRecordSize())));
}

TEST_F(OstrelBasket, UnreadableGoodsFileGivesTheLibraryNoBasket) {
    workspace.WriteScenario("basket.call=ProcessOwFull\n");
    ProcessResult result = Run({"/o1", "--goods-file=" + workspace.Path("goods/missing.json")});

    EXPECT_EQ(0, result.exitCode);
    // The callback is still registered and called. It answers with a null basket, and the run ends
    // with exit code 0.
    EXPECT_EQ("basket null", workspace.SimulatorCalls().back());
}

// The call list goes from the version straight to the operation, with no SetBasketOfGoodsCB
// between them.
TEST_F(OstrelBasket, NoGoodsFileRegistersNoCallback) {
    ProcessResult result = Run({"/o1", "/a221"});

    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{"GetLumbaVersion", "ProcessOwFull length=3019"}), workspace.SimulatorCalls());
}

TEST_F(OstrelBasket, CallbackRegistrationThatThrowsStillLeavesTheResultFiles) {
    workspace.WriteScenario("SetBasketOfGoodsCB.throw=1\n");
    ProcessResult result = Run({"/o1", "/a221", "--goods-file=" + workspace.Path("goods/basket.json")});

    EXPECT_EQ(0, result.exitCode);
    // The last recorded call is the registration itself, so ProcessOwFull was never reached, yet
    // output.dat is still written.
    EXPECT_EQ("SetBasketOfGoodsCB", workspace.SimulatorCalls().back()) << "the operation is skipped";
    // The "/b" inside the goods path counts as the trace switch.
    EXPECT_TRUE(BytesEqual("\r\n\r\n\r\n\r\n\r\n\r\nasket.json\r\n\r\n221\r\n\r\n",
                           workspace.ReadFile("exchange/output.dat")));
}

}  // namespace
