/*
 * Drives LoadBasketOfGoods, the callback that turns a JSON goods file into a basket record and its
 * items, and compares the result byte by byte with records built by hand. Most tests write or name
 * a goods file, point the global GoodsFilePath at it and call Load, which runs the callback while
 * a Watch counts allocations. The wrapped allocation functions and the Watch share one global
 * state, through which a test makes chosen attempts fail and sees which blocks remain. Tables of
 * JSON texts and expected records cover names, numbers, product names and amounts. The last tests
 * call AppendBasketItem and the charset conversion directly.
 */
#include "cli/basket.h"

#include <dirent.h>
#include <iconv.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/basket_reader.h"
#include "cli/run_state.h"

// The test is linked with --wrap for these: calls from the basket code land here.
// Allocations are counted only while a Watch is alive, and can be made to fail.
extern "C" {
// The linker's --wrap option sends calls of malloc to __wrap_malloc and binds __real_malloc to the
// library's own function. The wrappers must use the __real_ names, since a plain malloc call in
// this file would come back to the wrapper and recurse without end.
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
iconv_t __real_iconv_open(const char* tocode, const char* fromcode);
}

namespace {

struct AllocationState {
    bool watching = false;
    // Failed attempts count as well, so the numbers given in failFrom and failTo refer to the
    // order of the requests.
    int made = 0;      // allocation attempts since the watch began
    int failFrom = 0;  // attempts failFrom..failTo fail; 0: none does
    int failTo = 0;
    size_t largest = SIZE_MAX;  // a larger allocation fails
    // Signed, because freeing a block that was allocated before the watch began takes it below
    // zero.
    long live = 0;              // blocks allocated and not freed since the watch began
    // Independent of any Watch. A test sets it directly and BasketTest::TearDown clears it.
    bool iconvOpenFails = false;
};
AllocationState allocations;

// Outside a Watch nothing is counted or refused. The counter goes up before the comparison, so the
// first attempt is number 1: with failFrom and failTo both 3, attempts 1 and 2 succeed, 3 fails
// and 4 succeeds again. The size limit applies to every attempt, whatever its number.
bool ThisAllocationFails(size_t size) {
    if (!allocations.watching) {
        return false;
    }
    ++allocations.made;
    return size > allocations.largest || (allocations.failFrom > 0 && allocations.made >= allocations.failFrom &&
                                          allocations.made <= allocations.failTo);
}

// Counts and, when told to, fails the allocations made while it lives.
class Watch {
public:
    // With no arguments it only counts. There must be one Watch at a time: all of them use the
    // same global state, so a nested one would reset the counts of the outer one and switch it off
    // on leaving.
    explicit Watch(int failFrom = 0, int failTo = 0, size_t largest = SIZE_MAX) {
        allocations.watching = true;
        allocations.made = 0;
        allocations.failFrom = failFrom;
        allocations.failTo = failTo;
        allocations.largest = largest;
        allocations.live = 0;
    }
    ~Watch() {
        // The counts in made and live are kept. Only the watching and the causes of failure end
        // here.
        allocations.watching = false;
        allocations.failFrom = 0;
        allocations.largest = SIZE_MAX;
    }
    // A copy's destructor would end the watch while the first object was still alive.
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

}  // namespace

extern "C" {

void* __wrap_malloc(size_t size) {
    if (ThisAllocationFails(size)) {
        return nullptr;
    }
    void* block = __real_malloc(size);
    // A block counts as live only once it has really been obtained.
    if (block != nullptr && allocations.watching) {
        ++allocations.live;
    }
    return block;
}

void* __wrap_calloc(size_t count, size_t size) {
    // The size limit is compared with the whole block, the count times the element size.
    if (ThisAllocationFails(count * size)) {
        return nullptr;
    }
    void* block = __real_calloc(count, size);
    if (block != nullptr && allocations.watching) {
        ++allocations.live;
    }
    return block;
}

// A refused attempt returns null without touching the old block, as the real function does when it
// runs out of memory. The caller still owns that block.
void* __wrap_realloc(void* block, size_t size) {
    if (ThisAllocationFails(size)) {
        return nullptr;
    }
    void* moved = __real_realloc(block, size);
    // Only growing from null creates a block. Resizing one that exists, moved or not, leaves the
    // number of live blocks as it was.
    if (moved != nullptr && block == nullptr && allocations.watching) {
        ++allocations.live;
    }
    return moved;
}

void __wrap_free(void* block) {
    // Freeing null is allowed and releases nothing, so it must not lower the count.
    if (block != nullptr && allocations.watching) {
        --allocations.live;
    }
    __real_free(block);
}

iconv_t __wrap_iconv_open(const char* tocode, const char* fromcode) {
    if (allocations.iconvOpenFails) {
        // iconv_open reports failure with the value -1 cast to iconv_t, not with null.
        return reinterpret_cast<iconv_t>(-1);
    }
    return __real_iconv_open(tocode, fromcode);
}

}  // extern "C"

namespace {

// ---- Records as bytes, labelled by field so that a difference reads at a glance.

struct Field {
    const char* name;
    size_t offset;
    size_t size;
};

// Items is left out because its address differs from run to run. The items it points to are
// compared separately by ItemBytes.
const Field kBasketFields[] = {
    {"BasketVersion", offsetof(BasketOfGoods, BasketVersion), 4},
    {"CurrencyCode", offsetof(BasketOfGoods, CurrencyCode), 2},
    {"TotalAmount", offsetof(BasketOfGoods, TotalAmount), 8},
    {"SaleNumber", offsetof(BasketOfGoods, SaleNumber), 40},
    {"SaleNumberLen", offsetof(BasketOfGoods, SaleNumberLen), 4},
    {"ItemsNumber", offsetof(BasketOfGoods, ItemsNumber), 2},
};

const Field kItemFields[] = {
    {"GoodsVersion", offsetof(BasketItem, GoodsVersion), 4},
    {"ProductName", offsetof(BasketItem, ProductName), 16},
    {"ProductNameLen", offsetof(BasketItem, ProductNameLen), 4},
    {"CommodityCode", offsetof(BasketItem, CommodityCode), 14},
    {"CommodityCodeLen", offsetof(BasketItem, CommodityCodeLen), 4},
    {"DispenserNumber", offsetof(BasketItem, DispenserNumber), 1},
    {"Measure", offsetof(BasketItem, Measure), 1},
    {"Exponenta", offsetof(BasketItem, Exponenta), 1},
    {"Quantity", offsetof(BasketItem, Quantity), 4},
    {"Price", offsetof(BasketItem, Price), 8},
    {"Amount", offsetof(BasketItem, Amount), 8},
};

// Goes through the record byte by byte at known offsets, so it never forms a reference to a field
// that may be misaligned. Bytes appear in memory order: on a little-endian machine an ItemsNumber
// of 2 reads "ItemsNumber=0200". The array size is deduced from the table, so a new row is
// included by itself.
template <size_t Count>
std::string Dump(const void* record, const Field (&fields)[Count]) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    std::string text;
    for (const Field& field : fields) {
        text += field.name;
        text += '=';
        for (size_t i = 0; i < field.size; ++i) {
            // Two digits and the terminator that snprintf writes.
            char hex[3];
            snprintf(hex, sizeof hex, "%02x", bytes[field.offset + i]);
            text += hex;
        }
        text += '\n';
    }
    return text;
}

// Every byte of the basket but the Items address.
std::string BasketBytes(const BasketOfGoods& basket) { return Dump(&basket, kBasketFields); }

// The block must hold at least the given number of items. With a count of 0 the pointer is not
// read, so null is allowed then.
std::string ItemBytes(const BasketItem* items, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += "item " + std::to_string(i) + "\n" + Dump(&items[i], kItemFields);
    }
    return text;
}

// The sum is 60 and holds only if the record has no padding. A field added before Items breaks the
// build here until the table and the sum are extended.
static_assert(offsetof(BasketOfGoods, Items) == 4 + 2 + 8 + 40 + 4 + 2, "the dump covers every byte before Items");
// 65 bytes without padding. This also allows whole items to be compared with memcmp, since there
// are no gap bytes with chance values.
static_assert(sizeof(BasketItem) == 4 + 16 + 4 + 14 + 4 + 1 + 1 + 1 + 4 + 8 + 8, "the dump covers every item byte");

// Copies without a terminator, so a text may fill the field completely. The bytes after it stay as
// they were, which is zero in records made by Item or Basket. A text that is too long fails the
// test and copies nothing.
template <size_t Width>
void SetBytes(char (&field)[Width], const std::string& bytes) {
    ASSERT_LE(bytes.size(), Width);
    memcpy(field, bytes.data(), bytes.size());
}

// The items are kept apart from the record because ItemsNumber need not match how many are stored.
// Some goods files give a count of 3 with two items.
struct ExpectedBasket {
    BasketOfGoods basket;  // Items unused
    std::vector<BasketItem> items;
};

// Zeroes the record before filling it, so a field that a test does not set is expected to be zero
// in the loaded item too.
BasketItem Item(const std::function<void(BasketItem&)>& fill) {
    BasketItem item;
    memset(&item, 0, sizeof item);
    fill(item);
    return item;
}

BasketItem ZeroItem() {
    return Item([](BasketItem&) {});
}

// An item told apart from others by its GoodsVersion only.
BasketItem Numbered(uint32_t goodsVersion) {
    return Item([goodsVersion](BasketItem& item) { item.GoodsVersion = goodsVersion; });
}

// As with Item, whatever the fill function leaves alone is expected to be zero. ItemsNumber is not
// derived from the items and must be set by the caller.
ExpectedBasket Basket(const std::function<void(BasketOfGoods&)>& fill, std::vector<BasketItem> items = {}) {
    ExpectedBasket expected;
    memset(&expected.basket, 0, sizeof expected.basket);
    fill(expected.basket);
    expected.items = std::move(items);
    return expected;
}

ExpectedBasket ZeroBasket() {
    return Basket([](BasketOfGoods&) {});
}

// A basket whose only root member is one array of the given items.
ExpectedBasket WithItems(std::vector<BasketItem> items) {
    const uint16_t count = static_cast<uint16_t>(items.size());
    return Basket([count](BasketOfGoods& basket) { basket.ItemsNumber = count; }, std::move(items));
}

// Compares the record first, then the items. The fatal checks leave only this function, so a
// caller that goes on to use the basket needs a null check of its own.
void ExpectBasket(const ExpectedBasket& expected, const BasketOfGoods* actual) {
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(BasketBytes(expected.basket), BasketBytes(*actual));
    // Copied out first because Items lies at offset 60, which is not aligned for an 8-byte
    // pointer, and the checks take their arguments by reference.
    const BasketItem* items = actual->Items;
    if (expected.items.empty()) {
        // A basket without items must have a null pointer, not an empty block.
        EXPECT_EQ(items, nullptr);
        return;
    }
    ASSERT_NE(items, nullptr);
    // The number compared is the expected one, not the record's ItemsNumber, which a goods file
    // can set to something else or which can wrap around.
    EXPECT_EQ(ItemBytes(expected.items.data(), expected.items.size()), ItemBytes(items, expected.items.size()));
}

// The library owns what it gets; the tests give it back.
struct BasketRelease {
    void operator()(BasketOfGoods* basket) const {
        // The items go first, because their address is read from the basket. A basket without
        // items passes null, which free accepts.
        free(basket->Items);
        free(basket);
    }
};
using LoadedBasket = std::unique_ptr<BasketOfGoods, BasketRelease>;

// Counts the entries of the process's descriptor folder in /proc. The result includes "." and ".."
// and the descriptor opened for the listing itself, so only the difference between two calls means
// anything.
int OpenDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    while (readdir(folder) != nullptr) {
        ++count;
    }
    closedir(folder);
    return count;
}

std::string Fixture(const char* name) { return std::string(GOODS_FIXTURES) + "/" + name; }

class BasketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in the string's own buffer, so it needs writable
        // text and not a temporary.
        std::string folder = (std::filesystem::temp_directory_path() / "basket_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(&folder[0]), nullptr);
        // Stored only after the folder exists, so TearDown never removes a name that still holds
        // the pattern.
        folder_ = folder;
        GoodsFilePath = GoodsFile();
    }

    void TearDown() override {
        // No Watch resets this switch, so without this line a test that sets it would spoil the
        // conversions of every later one.
        allocations.iconvOpenFails = false;
        std::filesystem::remove_all(folder_);
        GoodsFilePath.clear();
    }

    std::string GoodsFile() const { return folder_ + "/goods.json"; }

    // Written in binary mode, so the file holds exactly the given bytes. The checks are fatal
    // because a file written only in part would test something else.
    void WriteGoods(const std::string& bytes) {
        FILE* file = fopen(GoodsFile().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        ASSERT_EQ(fclose(file), 0);
    }

    // Calls the callback as the library does, and checks that it leaves no file open
    // and nothing allocated but the basket and its items.
    LoadedBasket Load(int failFrom = 0, int failTo = 0) {
        // Taken before the call, so descriptors that the test program already has open do not
        // matter.
        const int descriptors = OpenDescriptors();
        BasketOfGoods* basket;
        long live;
        {
            Watch watch(failFrom, failTo);
            basket = LoadBasketOfGoods();
            // Read inside the block that limits the Watch. The checks below, and the later release
            // of the basket, then fall outside the counting.
            live = allocations.live;
        }
        EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";
        // A null basket may keep no block, a basket without items one, and a basket with items
        // two. Anything above that is a leaked file buffer, parse tree or item block.
        long kept = basket == nullptr ? 0 : basket->Items == nullptr ? 1 : 2;
        EXPECT_EQ(live, kept) << "blocks left allocated besides the basket and its items";
        // From here the returned pointer owns both blocks and frees them at the end of the test.
        return LoadedBasket(basket);
    }

    std::string folder_;
};

// ---- Files that give no basket.

struct NoBasketCase {
    const char* name;
    // Ignored when fixture is set. The fixture rows leave it empty.
    std::string bytes;    // written as the goods file...
    const char* fixture;  // ...unless a fixture is named
};

void PrintTo(const NoBasketCase& c, std::ostream* out) { *out << c.name; }

class NoBasket : public BasketTest, public ::testing::WithParamInterface<NoBasketCase> {};

TEST_P(NoBasket, GivesNullAndKeepsNothing) {
    if (GetParam().fixture != nullptr) {
        GoodsFilePath = Fixture(GetParam().fixture);
    } else {
        // The empty text is a case of its own: it creates a file of no bytes, which is not the
        // same as a missing file.
        WriteGoods(GetParam().bytes);
    }
    EXPECT_EQ(Load().get(), nullptr);
}

// A basket comes only from one complete JSON object. Arrays and plain values at the root are
// refused, and so are comments, unquoted names, a second root and files cut off half way. Nothing
// read before the error is kept: "{"BasketVersion":1} x" gives null, not a basket with version 1.
const NoBasketCase kNoBasketCases[] = {
    {"EmptyFile", "", nullptr},
    {"OnlySpaces", " \r\n", nullptr},
    {"OnlyByteOrderMark", "\xEF\xBB\xBF", nullptr},
    {"RootArray", "[{\"BasketVersion\":1}]", nullptr},
    {"RootString", "\"basket\"", nullptr},
    {"RootNumber", "5", nullptr},
    {"RootNull", "null", nullptr},
    {"UnclosedArray", "{\"Items\":[{}}", nullptr},
    {"UnquotedName", "{BasketVersion:1}", nullptr},
    {"TextAfterRoot", "{\"BasketVersion\":1} x", nullptr},
    {"SecondRoot", "{}{}", nullptr},
    {"Comment", "{\"BasketVersion\":1 /* first */}", nullptr},
    {"LineComment", "// goods\n{\"BasketVersion\":1}", nullptr},
    // Cut off where json-parser, given no terminator, reads on past the end.
    {"CutOffTrue", "", "cut_off_true.json"},
    {"CutOffFalse", "", "cut_off_false.json"},
    {"CutOffNull", "", "cut_off_null.json"},
    {"CutOffEscape", "", "cut_off_escape.json"},
    {"CutOffString", "{\"SaleNumber\":\"12", nullptr},
    {"CutOffNumber", "{\"BasketVersion\":12", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Basket, NoBasket, ::testing::ValuesIn(kNoBasketCases),
                         [](const ::testing::TestParamInfo<NoBasketCase>& info) { return info.param.name; });

// SetUp points GoodsFilePath at a file that nobody has written yet.
TEST_F(BasketTest, MissingFileGivesNull) { EXPECT_EQ(Load().get(), nullptr); }

TEST_F(BasketTest, FolderGivesNull) {
    // On Linux fopen can open a folder for reading and the failure comes only later, so this takes
    // another path than a missing file does.
    GoodsFilePath = folder_;
    EXPECT_EQ(Load().get(), nullptr);
}

TEST_F(BasketTest, NoMemoryForTheFileGivesNull) {
    WriteGoods("{\"BasketVersion\":1}");
    // The first attempt is the buffer for the file's bytes.
    EXPECT_EQ(Load(1, 1).get(), nullptr);
}

TEST_F(BasketTest, NoMemoryForTheBasketGivesNull) {
    WriteGoods("{\"BasketVersion\":1,\"Items\":[{}]}");
    // The second attempt is the basket record. By then the file has been read, so Load also checks
    // that its memory was given back.
    EXPECT_EQ(Load(2, 2).get(), nullptr);
}

// ---- Goods files and the records they give.

struct GoodsCase {
    const char* name;
    std::string json;
    ExpectedBasket expected;
};

void PrintTo(const GoodsCase& c, std::ostream* out) { *out << c.name; }

class GoodsFiles : public BasketTest, public ::testing::WithParamInterface<GoodsCase> {};

TEST_P(GoodsFiles, GivesTheRecordsTheLibraryReads) {
    WriteGoods(GetParam().json);
    LoadedBasket basket = Load();
    ExpectBasket(GetParam().expected, basket.get());
}

// Test names come from the rows, so each name must be unique within its table and made of letters
// and digits.
std::string CaseName(const ::testing::TestParamInfo<GoodsCase>& info) { return info.param.name; }

// Five characters more than the 40-byte field, so the closing "ABCDE" is expected to be lost.
const std::string kSaleNumber45 = "0123456789012345678901234567890123456789ABCDE";

// A member is chosen by its name and the kind of its value together. A name that is only the start
// of a keyword is accepted, so one name can reach different fields: "SaleNumber" with a string is
// the number, with an integer it is SaleNumberLen. A value of the wrong kind is passed over
// without an error, as is an empty string. An integer of 9223372036854775808, one above the
// largest signed 64-bit value, is ignored and not wrapped around.
const GoodsCase kRootCases[] = {
    {"NoMembers", "{}", ZeroBasket()},
    {"EveryMember",
     R"({"BasketVersion":3,"CurrencyCode":643,"TotalAmount":123456789012,"SaleNumber":"S-0042",)"
     R"("SaleNumberLen":6,"ItemsNumber":2})",
     Basket([](BasketOfGoods& b) {
         b.BasketVersion = 3;
         b.CurrencyCode = 643;
         b.TotalAmount = 123456789012;
         SetBytes(b.SaleNumber, "S-0042");
         b.SaleNumberLen = 6;
         b.ItemsNumber = 2;
     })},
    {"IntegersKeepTheirLowBits",
     R"({"BasketVersion":-1,"CurrencyCode":66179,"TotalAmount":-5,"SaleNumberLen":4294967302,"ItemsNumber":65537})",
     Basket([](BasketOfGoods& b) {
         // Larger integers are cut to the width of the field. -1 becomes 32 set bits, 66179 =
         // 65536 + 643 leaves 643, 4294967302 = 2^32 + 6 leaves 6 and 65537 leaves 1.
         b.BasketVersion = 0xFFFFFFFF;
         b.CurrencyCode = 643;
         b.TotalAmount = -5;
         b.SaleNumberLen = 6;
         b.ItemsNumber = 1;
     })},
    {"LargestTotalAmount", R"({"TotalAmount":9223372036854775807})",
     Basket([](BasketOfGoods& b) { b.TotalAmount = INT64_MAX; })},
    {"OtherKindsOfValueIgnored",
     R"({"BasketVersion":1.0,"CurrencyCode":true,"TotalAmount":9223372036854775808,"SaleNumber":"",)"
     R"("SaleNumberLen":{"a":1},"ItemsNumber":2e0,"Items":[],"Items":{},"SaleNumber":null})",
     ZeroBasket()},
    {"OtherNamesIgnored",
     R"({"basketVersion":1,"BasketVersion2":2,"TotalAmountX":3,"X":4," BasketVersion":5,"SaleNumberLength":6,)"
     R"("Basket\u0000":7})",
     ZeroBasket()},
    {"NameStartsTakeTheKeyword", R"({"B":7,"Cur":643,"T":-9,"S":"N1","SaleNumberL":4,"ItemsN":5})",
     Basket([](BasketOfGoods& b) {
         // "B" and "T" are enough for the integers and "S" for the string. "SaleNumberL" is an
         // integer member and therefore the length.
         b.BasketVersion = 7;
         b.CurrencyCode = 643;
         b.TotalAmount = -9;
         SetBytes(b.SaleNumber, "N1");
         b.SaleNumberLen = 4;
         b.ItemsNumber = 5;
     })},
    {"EmptyNameTakesTheFirstKeywordOfItsKind", R"({"":4,"":"S1","":[{"GoodsVersion":9}]})",
     Basket(
         [](BasketOfGoods& b) {
             // The empty name is the start of every keyword, so the kind of value alone decides:
             // the integer goes to BasketVersion, the string to SaleNumber and the array to Items.
             b.BasketVersion = 4;
             SetBytes(b.SaleNumber, "S1");
             b.ItemsNumber = 1;
         },
         {Numbered(9)})},
    {"SaleNumberWithIntegerIsItsLength", R"({"SaleNumber":12})",
     Basket([](BasketOfGoods& b) { b.SaleNumberLen = 12; })},
    {"NameEndsAtItsZeroByte", R"({"BasketVersion\u0000junk":5,"Items\u0000x":[{}]})",
     Basket(
         [](BasketOfGoods& b) {
             // Name and keyword both end at the same place here, so what follows the zero byte is
             // not compared. In the row of ignored names "Basket" and a zero byte fails, because
             // the keyword goes on with "V" there.
             b.BasketVersion = 5;
             b.ItemsNumber = 1;
         },
         {ZeroItem()})},
    {"LaterMemberOverwrites",
     R"({"BasketVersion":1,"SaleNumber":"LONG-SALE-NUMBER","CurrencyCode":1,)"
     R"("BasketVersion":2,"SaleNumber":"S2","CurrencyCode":0})",
     Basket([](BasketOfGoods& b) {
         b.BasketVersion = 2;
         // The whole field is cleared before the shorter text goes in, so nothing of
         // "LONG-SALE-NUMBER" may remain behind "S2".
         SetBytes(b.SaleNumber, "S2");
     })},
    {"LaterEmptyStringIgnored", R"({"SaleNumber":"S1","SaleNumber":""})",
     Basket([](BasketOfGoods& b) { SetBytes(b.SaleNumber, "S1"); })},
    {"SaleNumberCutToItsField", "{\"SaleNumber\":\"" + kSaleNumber45 + "\"}",
     Basket([](BasketOfGoods& b) { SetBytes(b.SaleNumber, kSaleNumber45.substr(0, 40)); })},
    {"SaleNumberKeptAsUtf8", R"({"SaleNumber":"Чек\u00201\u0000x"})",
     Basket([](BasketOfGoods& b) { SetBytes(b.SaleNumber, std::string("Чек 1\0x", 10)); })},
};

INSTANTIATE_TEST_SUITE_P(Root, GoodsFiles, ::testing::ValuesIn(kRootCases), CaseName);

// ItemsNumber counts the stored items only while no count has been given ahead of them. A count
// read before any item is stored stays as it is, even 0: the items are kept and the record still
// says 0. A count read after items replaces the number so far, and counting goes on from it: two
// items, then a count of 3, then one more item give 4. A count of 0 after one item, followed by
// another item, gives 1. Array entries that are not objects are neither stored nor counted.
const GoodsCase kItemArrayCases[] = {
    {"EmptyObjectIsAZeroItem", R"({"Items":[{}]})", WithItems({ZeroItem()})},
    {"OnlyObjectsAreItems", R"({"Items":[1,"a",null,true,2.5,[{}],[]]})", ZeroBasket()},
    {"ObjectsAmongOthers", R"({"Items":[1,{"GoodsVersion":1},"x",{"GoodsVersion":2},null]})",
     WithItems({Numbered(1), Numbered(2)})},
    {"ArraysAppendInOrder",
     R"({"Items":[{"GoodsVersion":1},{"GoodsVersion":2}],"BasketVersion":1,)"
     R"("Items":[{"GoodsVersion":3},{"GoodsVersion":4},{"GoodsVersion":5}]})",
     Basket(
         [](BasketOfGoods& b) {
             b.BasketVersion = 1;
             // Two from the first array and three from the second, which is appended to the same
             // block.
             b.ItemsNumber = 5;
         },
         {Numbered(1), Numbered(2), Numbered(3), Numbered(4), Numbered(5)})},
    {"CountBeforeTheArray", R"({"ItemsNumber":3,"Items":[{"GoodsVersion":1},{"GoodsVersion":2}]})",
     Basket([](BasketOfGoods& b) { b.ItemsNumber = 3; }, {Numbered(1), Numbered(2)})},
    {"ZeroCountBeforeTheArray", R"({"ItemsNumber":0,"Items":[{"GoodsVersion":1},{"GoodsVersion":2}]})",
     Basket([](BasketOfGoods&) {}, {Numbered(1), Numbered(2)})},
    {"CountAfterTheArray", R"({"Items":[{"GoodsVersion":1},{"GoodsVersion":2}],"ItemsNumber":3})",
     Basket([](BasketOfGoods& b) { b.ItemsNumber = 3; }, {Numbered(1), Numbered(2)})},
    {"LaterArrayAddsToACountGivenAfterItems",
     R"({"Items":[{"GoodsVersion":1},{"GoodsVersion":2}],"ItemsNumber":3,"Items":[{"GoodsVersion":3}]})",
     Basket([](BasketOfGoods& b) { b.ItemsNumber = 4; }, {Numbered(1), Numbered(2), Numbered(3)})},
    {"ZeroCountAfterItemsLeavesCounting",
     R"({"Items":[{"GoodsVersion":1}],"ItemsNumber":0,"Items":[{"GoodsVersion":2}]})",
     Basket([](BasketOfGoods& b) { b.ItemsNumber = 1; }, {Numbered(1), Numbered(2)})},
    {"GivenCountStaysGiven", R"({"ItemsNumber":2,"ItemsNumber":0,"Items":[{"GoodsVersion":1}]})",
     Basket([](BasketOfGoods&) {}, {Numbered(1)})},
    {"ItemsWithIntegerIsTheCount", R"({"Items":7})", Basket([](BasketOfGoods& b) { b.ItemsNumber = 7; })},
    {"ItemsWithIntegerBeforeTheArray", R"({"Items":7,"Items":[{"GoodsVersion":1}]})",
     Basket([](BasketOfGoods& b) { b.ItemsNumber = 7; }, {Numbered(1)})},
};

INSTANTIATE_TEST_SUITE_P(ItemArrays, GoodsFiles, ::testing::ValuesIn(kItemArrayCases), CaseName);

// A goods file of one item with the given members.
std::string OneItem(const std::string& members) { return "{\"Items\":[{" + members + "}]}"; }

// These rows cover one item's members. As at the root, the start of a name is enough and the kind
// of value matters. CommodityCode is cleared and replaced as a whole, its length is measured
// unless one is given, and Measure keeps only the first byte of its text, which for Cyrillic is
// half a character.
const GoodsCase kItemCases[] = {
    {"EveryMember",
     OneItem(R"("GoodsVersion":2,"ProductName":"Milk","ProductNameLen":4,"CommodityCode":"4601234567890",)"
             R"("CommodityCodeLen":13,"DispenserNumber":3,"Measure":"l","Exponenta":3,"Quantity":1500,)"
             R"("Price":8990,"Amount":13485)"),
     WithItems({Item([](BasketItem& i) {
         i.GoodsVersion = 2;
         SetBytes(i.ProductName, "Milk");
         i.ProductNameLen = 4;
         SetBytes(i.CommodityCode, "4601234567890");
         i.CommodityCodeLen = 13;
         i.DispenserNumber = 3;
         i.Measure = 'l';
         i.Exponenta = 3;
         i.Quantity = 1500;
         i.Price = 8990;
         i.Amount = 13485;
     })})},
    {"IntegersKeepTheirLowBits",
     OneItem(R"("GoodsVersion":4294967297,"DispenserNumber":258,"Exponenta":-1,"CommodityCodeLen":-2,"Amount":5)"),
     WithItems({Item([](BasketItem& i) {
         // 4294967297 = 2^32 + 1 leaves 1, 258 = 256 + 2 leaves 2, -1 in one byte is 255 and -2 in
         // four bytes is 0xFFFFFFFE.
         i.GoodsVersion = 1;
         i.DispenserNumber = 2;
         i.Exponenta = 255;
         i.CommodityCodeLen = 0xFFFFFFFE;
         // Given explicitly, so it is not computed from the quantity and price, which are both 0
         // here.
         i.Amount = 5;
     })})},
    {"OtherKindsOfValueIgnored",
     OneItem(R"("GoodsVersion":1.5,"ProductName":"","CommodityCode":"","Measure":"","Quantity":"3",)"
             R"("Price":19.99,"Amount":null,"DispenserNumber":true,"Exponenta":[1],"ProductName":{"a":"b"})"),
     WithItems({ZeroItem()})},
    {"OtherNamesIgnored", OneItem(R"("price":5,"Prices":6,"QuantityX":7,"Measures":"kg","X":1,"ProductNames":"Tea")"),
     WithItems({ZeroItem()})},
    {"MeasureIsTheFirstByte", R"({"Items":[{"Measure":"kg"},{"Measure":"шт"}]})",
     WithItems({Item([](BasketItem& i) { i.Measure = 'k'; }), Item([](BasketItem& i) { i.Measure = '\xD1'; })})},
    {"CommodityCodeCutToItsField", OneItem(R"("CommodityCode":"46012345678901234567")"),
     WithItems({Item([](BasketItem& i) {
         SetBytes(i.CommodityCode, "46012345678901");
         // The length is that of the 14 characters kept, not of the 20 in the file.
         i.CommodityCodeLen = 14;
     })})},
    {"CommodityCodeLengthGivenIsKept", OneItem(R"("CommodityCode":"ABC","CommodityCodeLen":7)"),
     WithItems({Item([](BasketItem& i) {
         SetBytes(i.CommodityCode, "ABC");
         // A given length is not checked against the text, so it stays 7 with only three
         // characters stored.
         i.CommodityCodeLen = 7;
     })})},
    {"LaterCommodityCodeReplacesAllOfIt", OneItem(R"("CommodityCode":"4601234567890","CommodityCode":"77")"),
     WithItems({Item([](BasketItem& i) {
         // The first code's remaining eleven digits must be gone. ProductName behaves differently
         // and clears only four bytes.
         SetBytes(i.CommodityCode, "77");
         i.CommodityCodeLen = 2;
     })})},
    {"LaterMemberOverwrites", OneItem(R"("GoodsVersion":1,"Quantity":9,"GoodsVersion":2,"Quantity":0)"),
     WithItems({Numbered(2)})},
    {"LaterEmptyStringsIgnored",
     OneItem(R"("ProductName":"Tea","CommodityCode":"77","Measure":"kg","ProductName":"","CommodityCode":"",)"
             R"("Measure":"")"),
     WithItems({Item([](BasketItem& i) {
         SetBytes(i.ProductName, "Tea");
         // The empty strings that follow neither clear the texts nor change the measured lengths.
         i.ProductNameLen = 3;
         SetBytes(i.CommodityCode, "77");
         i.CommodityCodeLen = 2;
         i.Measure = 'k';
     })})},
    {"NameStartsTakeTheKeyword", OneItem(R"("G":1,"P":"Tea","C":"X1","D":4,"M":"kg","E":1,"Q":25,"Pri":3)"),
     WithItems({Item([](BasketItem& i) {
         i.GoodsVersion = 1;
         SetBytes(i.ProductName, "Tea");
         i.ProductNameLen = 3;
         SetBytes(i.CommodityCode, "X1");
         i.CommodityCodeLen = 2;
         i.DispenserNumber = 4;
         i.Measure = 'k';
         i.Exponenta = 1;
         i.Quantity = 25;
         // The name needs three letters, because "P" and "Pr" with an integer already mean
         // ProductNameLen.
         i.Price = 3;
         // No amount is given, so it is computed: 25 * 3 / 10 = 7.5, rounded up to 8.
         i.Amount = 8;
     })})},
    {"NameStartsWithIntegersTakeLengths", OneItem(R"("ProductName":"Tea","P":2,"C":5,"A":7)"),
     WithItems({Item([](BasketItem& i) {
         SetBytes(i.ProductName, "Tea");
         i.ProductNameLen = 2;
         // The length is kept although the item has no commodity code at all.
         i.CommodityCodeLen = 5;
         i.Amount = 7;
     })})},
    {"ProductNameWithIntegerIsItsLength", OneItem(R"("ProductName":"Tea","ProductName":2)"),
     WithItems({Item([](BasketItem& i) {
         SetBytes(i.ProductName, "Tea");
         // The second "ProductName" holds an integer, so it sets the length to 2 and leaves the
         // text alone.
         i.ProductNameLen = 2;
     })})},
    // "Pr" goes to ProductNameLen before Price, which it never reaches even when dropped.
    {"DroppedLengthIsNotAPrice", OneItem(R"("Pr":5,"Quantity":2)"),
     WithItems({Item([](BasketItem& i) { i.Quantity = 2; })})},
    {"EmptyNameIsGoodsVersionOrProductName", OneItem(R"("":9,"":"Tea")"), WithItems({Item([](BasketItem& i) {
         // With an empty name, the integer goes to GoodsVersion and the string to ProductName, the
         // first keyword of each kind.
         i.GoodsVersion = 9;
         SetBytes(i.ProductName, "Tea");
         i.ProductNameLen = 3;
     })})},
};

INSTANTIATE_TEST_SUITE_P(ItemMembers, GoodsFiles, ::testing::ValuesIn(kItemCases), CaseName);

// The lambda captures by reference, which is sound because Item calls it before returning. The
// length is a separate argument, as it can differ from the text's size.
BasketItem Named(const std::string& productName, uint32_t productNameLen) {
    return Item([&](BasketItem& i) {
        SetBytes(i.ProductName, productName);
        i.ProductNameLen = productNameLen;
    });
}

// 16 characters at one byte each in CP1251 fill the field exactly and leave no room for a
// terminator.
const std::string kBreadCp1251 = "\xD5\xEB\xE5\xE1 \xF0\xE6\xE0\xED\xEE\xE9 500\xE3";  // "Хлеб ржаной 500г"

// A length given after the name is kept unless it is 0 or its low 32 bits are 16; 4294967312 is
// 2^32 + 16. In those cases, or when none is given, the length is measured up to the first zero
// byte or the field's end. A second name clears four bytes and then writes from the start, so
// older bytes can show through: "xyz12" over "ABCDEFGHIJKL" gives "xyz12FGHIJKL" with length 12,
// while "xy" keeps two of the cleared bytes and measures 2.
const GoodsCase kProductNameCases[] = {
    {"CyrillicFillingTheField", OneItem(R"("ProductName":"Хлеб ржаной 500г")"), WithItems({Named(kBreadCp1251, 16)})},
    {"SignsOfTheCodePage", OneItem(R"("ProductName":"№5 €")"),
     WithItems({Named("\xB9"
                      "5 \x88",
                      4)})},
    {"LengthOfTheFullFieldIsMeasured", OneItem(R"("ProductName":"Tea","ProductNameLen":16)"),
     WithItems({Named("Tea", 3)})},
    {"LengthWithTheLowBitsOfTheFullFieldIsMeasured", OneItem(R"("ProductName":"Tea","ProductNameLen":4294967312)"),
     WithItems({Named("Tea", 3)})},
    {"LengthBeforeTheNameIsDropped", OneItem(R"("ProductNameLen":5,"ProductName":"Milk chocolate")"),
     WithItems({Named("Milk chocolate", 14)})},
    {"LengthAfterTheNameIsKept", OneItem(R"("ProductName":"Chocolat","ProductNameLen":5)"),
     WithItems({Named("Chocolat", 5)})},
    {"LengthLongerThanTheFieldIsKept", OneItem(R"("ProductName":"Tea","ProductNameLen":20)"),
     WithItems({Named("Tea", 20)})},
    {"ZeroLengthIsMeasured", OneItem(R"("ProductName":"Tea","ProductNameLen":0)"), WithItems({Named("Tea", 3)})},
    {"LaterNameClearsFourBytesAndWritesFromTheStart", OneItem(R"("ProductName":"ABCDEFGHIJ","ProductName":"xy")"),
     WithItems({Named(std::string("xy\0\0EFGHIJ", 10), 2)})},
    {"LaterNameLeavesNoTerminator", OneItem(R"("ProductName":"ABCDEFGHIJKL","ProductName":"xyz12")"),
     WithItems({Named("xyz12FGHIJKL", 12)})},
    {"ZeroByteInTheName", OneItem(R"("ProductName":"A\u0000B")"), WithItems({Named(std::string("A\0B", 3), 1)})},
    // Names that do not convert whole keep what came before the stop; the item goes on.
    {"TooLong", OneItem(R"("ProductName":"Chocolate bar 100g extra","Quantity":2,"Price":3)"),
     WithItems({Item([](BasketItem& i) {
         // The first 16 of the 24 characters are kept, and the members after the name are still
         // read.
         SetBytes(i.ProductName, "Chocolate bar 10");
         i.ProductNameLen = 16;
         i.Quantity = 2;
         i.Price = 3;
         i.Amount = 6;
     })})},
    {"CyrillicTooLong", OneItem(R"("ProductName":"Хлеб ржаной 500г.")"), WithItems({Named(kBreadCp1251, 16)})},
    {"NotUtf8",
     OneItem("\"ProductName\":\"Ab\xFF"
             "cd\",\"GoodsVersion\":3"),
     WithItems({Item([](BasketItem& i) {
         // The conversion stops at the invalid byte and keeps "Ab". In the JSON text above, the
         // literal is split after \xFF because "c" and "d" would otherwise be read as more hex
         // digits of the escape.
         SetBytes(i.ProductName, "Ab");
         i.ProductNameLen = 2;
         i.GoodsVersion = 3;
     })})},
    {"SequenceCutOffAtTheEnd", OneItem("\"ProductName\":\"Ab\xD0\""), WithItems({Named("Ab", 2)})},
    {"CharacterTheCodePageLacks", OneItem(R"("ProductName":"Чай 日本","Quantity":4)"),
     WithItems({Item([](BasketItem& i) {
         // Three letters and the space are converted before the first character that CP1251 lacks,
         // hence the length of 4.
         SetBytes(i.ProductName, "\xD7\xE0\xE9 ");
         i.ProductNameLen = 4;
         i.Quantity = 4;
     })})},
    {"NothingConvertedDropsTheLength", OneItem(R"("ProductName":"日本","ProductNameLen":5)"), WithItems({ZeroItem()})},
    {"FailedNameClearsFourBytes", OneItem(R"("ProductName":"ABCDEFGH","ProductName":"日本")"),
     WithItems({Named(std::string("\0\0\0\0EFGH", 8), 0)})},
};

INSTANTIATE_TEST_SUITE_P(ProductNames, GoodsFiles, ::testing::ValuesIn(kProductNameCases), CaseName);

// ---- Amount: given, or Quantity * Price / 10^Exponenta with halves rounded up.

struct AmountCase {
    const char* name;
    std::string members;
    uint32_t quantity;
    uint8_t exponenta;
    int64_t price;
    int64_t amount;
};

void PrintTo(const AmountCase& c, std::ostream* out) { *out << c.name; }

class Amount : public BasketTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(Amount, IsGivenOrComputed) {
    const AmountCase& c = GetParam();
    // Only the members differ from row to row. The whole item is compared, so a wrong amount
    // cannot hide behind another changed field.
    WriteGoods(OneItem(c.members));
    LoadedBasket basket = Load();
    ExpectBasket(WithItems({Item([&c](BasketItem& i) {
                     i.Quantity = c.quantity;
                     i.Exponenta = c.exponenta;
                     i.Price = c.price;
                     i.Amount = c.amount;
                 })}),
                 basket.get());
}

// The expected amounts are the quotient cut towards zero, plus one when the remainder is at least
// half the divisor. 1500 * 1999 / 1000 = 2998.5 gives 2999. Negative remainders never reach that
// half, so -1.5 and -1.6 both give -1, while -20 / 10 is exactly -2. The product is kept in 64
// bits: 2 * 2^62 wraps around to the smallest value. A given amount of 0 counts as not given and
// is computed.
const AmountCase kAmountCases[] = {
    {"GivenIsKept", R"("Quantity":2,"Price":3,"Amount":7)", 2, 0, 3, 7},
    {"GivenZeroIsComputed", R"("Quantity":2,"Price":3,"Amount":0)", 2, 0, 3, 6},
    {"ThousandthsOfAUnit", R"("Quantity":1500,"Exponenta":3,"Price":1999)", 1500, 3, 1999, 2999},
    {"HalfRoundsUp", R"("Quantity":15,"Exponenta":1,"Price":1)", 15, 1, 1, 2},
    {"LessThanHalfRoundsDown", R"("Quantity":14,"Exponenta":1,"Price":1)", 14, 1, 1, 1},
    {"NegativeHalfRoundsUp", R"("Quantity":15,"Exponenta":1,"Price":-1)", 15, 1, -1, -1},
    {"NegativeMoreThanHalfStillTowardsZero", R"("Quantity":16,"Exponenta":1,"Price":-1)", 16, 1, -1, -1},
    {"NegativeWholeUnits", R"("Quantity":20,"Exponenta":1,"Price":-1)", 20, 1, -1, -2},
    {"WholeUnits", R"("Quantity":3,"Price":-7)", 3, 0, -7, -21},
    {"QuantityFromMinusOne", R"("Quantity":-1,"Price":2)", 0xFFFFFFFF, 0, 2, 8589934590},
    {"ProductWrapsAround", R"("Quantity":2,"Price":4611686018427387904)", 2, 0, INT64_C(4611686018427387904),
     INT64_MIN},
    {"ExponentaKeepsItsLowBits", R"("Quantity":3,"Exponenta":256,"Price":4)", 3, 0, 4, 12},
    {"PriceWithFractionIgnored", R"("Quantity":2,"Price":19.99)", 2, 0, 0, 0},
    {"Exponenta18Half", R"("Quantity":1,"Exponenta":18,"Price":1500000000000000000)", 1, 18,
     INT64_C(1500000000000000000), 2},
    {"Exponenta18Largest", R"("Quantity":1,"Exponenta":18,"Price":9223372036854775807)", 1, 18, INT64_MAX, 9},
    // 10^19 no longer fits: the exact quotient is 0 and only a product of at least
    // half of 10^19 rounds up to 1.
    {"Exponenta19BelowHalf", R"("Quantity":1,"Exponenta":19,"Price":4999999999999999999)", 1, 19,
     INT64_C(4999999999999999999), 0},
    {"Exponenta19Half", R"("Quantity":1,"Exponenta":19,"Price":5000000000000000000)", 1, 19,
     INT64_C(5000000000000000000), 1},
    {"Exponenta19Negative", R"("Quantity":1,"Exponenta":19,"Price":-9000000000000000000)", 1, 19,
     INT64_C(-9000000000000000000), 0},
    {"Exponenta20", R"("Quantity":1,"Exponenta":20,"Price":9223372036854775807)", 1, 20, INT64_MAX, 0},
    {"Exponenta255", R"("Quantity":4294967295,"Exponenta":255,"Price":9223372036854775807)", 0xFFFFFFFF, 255, INT64_MAX,
     0},
};

INSTANTIATE_TEST_SUITE_P(Basket, Amount, ::testing::ValuesIn(kAmountCases),
                         [](const ::testing::TestParamInfo<AmountCase>& info) { return info.param.name; });

// ---- Whole files as they come.

TEST_F(BasketTest, ByteOrderMarkIsSkipped) {
    // The three-byte mark stands before the JSON text. The same mark with nothing after it is
    // among the files that give no basket.
    GoodsFilePath = Fixture("bom.json");
    LoadedBasket basket = Load();
    ExpectBasket(Basket(
                     [](BasketOfGoods& b) {
                         b.BasketVersion = 2;
                         b.ItemsNumber = 1;
                     },
                     {Named("\xD7\xE0\xE9", 3)}),  // "Чай"
                 basket.get());
}

// A byte-mode read: the file's CR LF pairs stay, and all its bytes are read.
TEST_F(BasketTest, WindowsLineEndings) {
    // The file's lengths and codes are compared in full, so a carriage return that slipped into a
    // text would show up.
    GoodsFilePath = Fixture("windows_lines.json");
    LoadedBasket basket = Load();
    ExpectBasket(Basket(
                     [](BasketOfGoods& b) {
                         b.BasketVersion = 1;
                         b.CurrencyCode = 643;
                         // The sum of the two item amounts below, 17980 + 6000.
                         b.TotalAmount = 23980;
                         SetBytes(b.SaleNumber, "0001-000123");
                         b.SaleNumberLen = 11;
                         b.ItemsNumber = 2;
                     },
                     {Item([](BasketItem& i) {
                          i.GoodsVersion = 1;
                          SetBytes(i.ProductName, "\xCC\xEE\xEB\xEE\xEA\xEE 3,2%");  // "Молоко 3,2%"
                          i.ProductNameLen = 11;
                          SetBytes(i.CommodityCode, "4607001234567");
                          i.CommodityCodeLen = 13;
                          i.Measure = '\xD0';  // the first byte of "кг" in UTF-8
                          i.Exponenta = 3;
                          i.Quantity = 2000;
                          i.Price = 8990;
                          // 2000 thousandths at 8990 each: 2000 * 8990 / 1000 = 17980.
                          i.Amount = 17980;
                      }),
                      Item([](BasketItem& i) {
                          i.GoodsVersion = 1;
                          SetBytes(i.ProductName, "\xD5\xEB\xE5\xE1");  // "Хлеб"
                          i.ProductNameLen = 4;
                          SetBytes(i.CommodityCode, "4600000000017");
                          i.CommodityCodeLen = 13;
                          i.Measure = '\xD1';  // the first byte of "шт"
                          i.Quantity = 1;
                          i.Price = 6000;
                          // No Exponenta is expected here, so the quantity counts whole units: 1 *
                          // 6000.
                          i.Amount = 6000;
                      })}),
                 basket.get());
}

TEST_F(BasketTest, BackslashesSeparateFolders) {
    WriteGoods(R"({"BasketVersion":6})");
    // On Linux a backslash is an ordinary character in a file name, so this path opens only if it
    // is turned into a slash first.
    GoodsFilePath = folder_ + "\\goods.json";
    LoadedBasket basket = Load();
    ExpectBasket(Basket([](BasketOfGoods& b) { b.BasketVersion = 6; }), basket.get());
}

TEST_F(BasketTest, EveryCallReadsTheFileAfresh) {
    WriteGoods(R"({"BasketVersion":1,"Items":[{"GoodsVersion":1},{"GoodsVersion":2}]})");
    // The first basket stays alive during the second load. Otherwise the allocator could hand out
    // the same address again and the comparison of addresses would prove nothing.
    LoadedBasket first = Load();
    WriteGoods(R"({"BasketVersion":2,"Items":[{"GoodsVersion":3}]})");
    LoadedBasket second = Load();

    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    EXPECT_NE(first.get(), second.get());
    // Copied to locals because the checks take references and Items is not aligned in the record.
    const BasketItem* firstItems = first->Items;
    const BasketItem* secondItems = second->Items;
    EXPECT_NE(firstItems, secondItems);
    ExpectBasket(Basket(
                     [](BasketOfGoods& b) {
                         b.BasketVersion = 2;
                         b.ItemsNumber = 1;
                     },
                     {Numbered(3)}),
                 second.get());
    // The first basket is the library's and is left as it was.
    ExpectBasket(Basket(
                     [](BasketOfGoods& b) {
                         b.BasketVersion = 1;
                         b.ItemsNumber = 2;
                     },
                     {Numbered(1), Numbered(2)}),
                 first.get());

    // With the file gone the result must be null, so no earlier content is served again.
    ASSERT_EQ(remove(GoodsFile().c_str()), 0);
    EXPECT_EQ(Load().get(), nullptr);
}

TEST_F(BasketTest, MoreItemsThanTheCountHolds) {
    // More than the 65536 values of a 16-bit count.
    constexpr uint32_t kItems = 70000;
    std::string json = "{\"Items\":[";
    for (uint32_t i = 0; i < kItems; ++i) {
        // The versions rise while the quantities fall, so an item that is lost, swapped or half
        // copied during growth differs from the expected one.
        json += (i == 0 ? "{\"GoodsVersion\":" : ",{\"GoodsVersion\":") + std::to_string(i) +
                ",\"Quantity\":" + std::to_string(kItems - i) + "}";
    }
    json += "]}";
    WriteGoods(json);

    LoadedBasket basket = Load();
    ASSERT_NE(basket.get(), nullptr);
    // The 16-bit count wraps around; every item is still there.
    const uint16_t count = basket->ItemsNumber;
    // 70000 - 65536 = 4464.
    EXPECT_EQ(count, kItems - 65536);
    const BasketItem* items = basket->Items;
    ASSERT_NE(items, nullptr);
    for (uint32_t i = 0; i < kItems; ++i) {
        BasketItem expected = Item([i](BasketItem& item) {
            item.GoodsVersion = i;
            item.Quantity = kItems - i;
        });
        // The cheap comparison comes first, and the labelled dump is made only for an item that
        // differs. Building two dumps for each of 70000 items would be slow.
        if (memcmp(&expected, &items[i], sizeof expected) != 0) {
            ASSERT_EQ(ItemBytes(&expected, 1), ItemBytes(&items[i], 1)) << "item " << i;
        }
    }
}

// With no memory for the first item's block the rest of that array is dropped;
// the members after it, and later arrays, are still read.
TEST_F(BasketTest, NoMemoryForItemsDropsTheRestOfTheArray) {
    // The first array loses both items: its first has no memory and its second is not tried.
    // Otherwise the second would be stored, since only attempt 3 fails.
    WriteGoods(R"({"Items":[{"GoodsVersion":1},{"GoodsVersion":2}],"BasketVersion":5,"Items":[{"GoodsVersion":3}]})");
    LoadedBasket basket = Load(3, 3);  // the file, the basket, then the items
    ExpectBasket(Basket(
                     [](BasketOfGoods& b) {
                         b.BasketVersion = 5;
                         b.ItemsNumber = 1;
                     },
                     {Numbered(3)}),
                 basket.get());
}

TEST_F(BasketTest, NameWithoutAConversionSaysSo) {
    // Stays on for the whole test and is cleared by TearDown.
    allocations.iconvOpenFails = true;
    WriteGoods(R"({"Items":[{"ProductName":"Tea"},{"ProductName":"Tea","ProductNameLen":3}]})");
    LoadedBasket basket = Load();
    // The size of 12 takes in the literal's terminator, which is written to the field as well. The
    // measured length is therefore 11, while the second item keeps the 3 it was given.
    const std::string failure("iconv error", 12);
    ExpectBasket(WithItems({Named(failure, 11), Named(failure, 3)}), basket.get());
}

// ---- The pieces under the callback.

BasketReading EmptyReading() {
    // NewBasket allocates, so the tests check the pointer before using it. They also release it
    // themselves, because no LoadedBasket owns it here.
    BasketReading reading = {NewBasket(), 0, 0, false};
    return reading;
}

TEST(AppendBasketItem, FailureLeavesTheBasketAsItWas) {
    BasketReading reading = EmptyReading();
    ASSERT_NE(reading.basket, nullptr);
    std::vector<BasketItem> stored;
    int failures = 0;
    // Each item is first appended with every allocation refused and, if that fails, again with
    // memory. 300 items are enough to pass several points where the block has to grow.
    for (uint32_t i = 1; i <= 300; ++i) {
        const BasketItem item = Numbered(i);
        BasketItem* const items = reading.basket->Items;
        // A copy as text, since the check after a failure needs the contents from before the call.
        // In the first round there are no items and the pointer is not read.
        const std::string before = ItemBytes(items, stored.size());
        int result;
        {
            // From the first attempt to the last, so a second, smaller request is refused as well.
            Watch noMemory(1, INT_MAX);
            result = AppendBasketItem(reading, item);
        }
        if (result != 0) {
            ASSERT_EQ(result, -1);
            ++failures;
            const BasketItem* after = reading.basket->Items;
            EXPECT_EQ(after, items) << "item " << i;
            EXPECT_EQ(reading.storedItems, stored.size()) << "item " << i;
            EXPECT_EQ(ItemBytes(reading.basket->Items, stored.size()), before) << "item " << i;
            // The same reading must go on working after a failure, without losing or repeating an
            // item.
            ASSERT_EQ(AppendBasketItem(reading, item), 0) << "item " << i;
        } else {
            // Success without memory means there was spare room in the block. For the first item
            // there cannot be any.
            ASSERT_NE(i, 1u) << "the first item needs a block";
        }
        stored.push_back(item);
        EXPECT_EQ(reading.storedItems, stored.size());
    }
    // One failure is certain for the first item. More than one shows that growing an existing
    // block was tested too.
    EXPECT_GT(failures, 1);
    EXPECT_EQ(ItemBytes(stored.data(), stored.size()), ItemBytes(reading.basket->Items, stored.size()));
    const uint16_t count = reading.basket->ItemsNumber;
    // Appending stores the item but leaves ItemsNumber alone. The counting is done elsewhere.
    EXPECT_EQ(count, 0);
    BasketRelease()(reading.basket);
}

// Room for a single item more is all an append asks for.
TEST(AppendBasketItem, OneMoreSlotIsEnough) {
    BasketReading reading = EmptyReading();
    ASSERT_NE(reading.basket, nullptr);
    std::vector<BasketItem> stored;
    for (uint32_t i = 0; i < 100; ++i) {
        {
            // The limit is the exact size of the items stored so far plus one, so 10 items allow
            // 11 * 65 = 715 bytes. An append may ask for more, but it must still succeed when only
            // this much is to be had.
            Watch roomForOneMore(0, 0, (stored.size() + 1) * sizeof(BasketItem));
            ASSERT_EQ(AppendBasketItem(reading, Numbered(i)), 0) << "item " << i;
        }
        // Outside the Watch, so the vector's own growth cannot run into the limit.
        stored.push_back(Numbered(i));
    }
    EXPECT_EQ(ItemBytes(stored.data(), stored.size()), ItemBytes(reading.basket->Items, stored.size()));
    BasketRelease()(reading.basket);
}

// The field is prefilled with "x" and is wider than the size passed to the conversion. Bytes left
// alone stay visible, and so would a write beyond the end.
std::string FieldAfter(const std::function<int(char*)>& convert, int* result, size_t width = 20) {
    std::string field(width, 'x');
    *result = convert(&field[0]);
    return field;
}

TEST(ConvertCharset, WritesFromTheStartAndClearsFourBytes) {
    int result = -1;
    EXPECT_EQ(FieldAfter([](char* f) { return ConvertUtf8ToCp1251("ab", 2, f, 16); }, &result),
              std::string("ab\0\0xxxxxxxxxxxxxxxx", 20));
    EXPECT_EQ(result, 1);
}

TEST(ConvertCharset, StopsAtTheEndOfTheField) {
    int result = -1;
    // The text has 9 bytes in UTF-8 and would need 5 in CP1251, but the field has 3. The fourth
    // byte stays "x", so the clearing of four bytes is limited by the field too.
    EXPECT_EQ(FieldAfter([](char* f) { return ConvertUtf8ToCp1251("Ёлка!", 9, f, 3); }, &result),
              std::string("\xA8\xEB\xEAxxxxxxxxxxxxxxxxx", 20));
    // The result is 1 although the text was cut off, so 1 does not mean that all of it was
    // converted.
    EXPECT_EQ(result, 1);
}

TEST(ConvertCharset, UnknownCharsetSaysSo) {
    int result = -1;
    EXPECT_EQ(FieldAfter([](char* f) { return ConvertCharset("NO-SUCH-CHARSET", "UTF-8", "ab", 2, f, 16); }, &result),
              std::string("iconv error\0xxxxxxxx", 20));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(FieldAfter([](char* f) { return ConvertCharset("NO-SUCH-CHARSET", "UTF-8", "ab", 2, f, 5); }, &result),
              "iconvxxxxxxxxxxxxxxx");
    EXPECT_EQ(result, 0);
}

}  // namespace
