#include "cli/basket_reader.h"

#include <json.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/charset.h"

namespace {

enum class ValueKind { Integer, String, Array };

// A member goes to the first keyword, in table order, that its name matches and
// whose kind its value has.
template <typename Target>
struct Keyword {
    const char* name;
    ValueKind kind;
    void (*take)(Target& target, const json_value& value);
};

// A name matches every keyword it spells the start of, counting the keyword's
// terminator, so "Items" also matches "ItemsNumber" and "" matches them all.
bool NameMatches(const char* name, unsigned int length, const char* keyword) {
    for (unsigned int i = 0; i < length; ++i) {
        if (name[i] != keyword[i]) {
            return false;
        }
        if (keyword[i] == '\0') {
            return true;
        }
    }
    return true;
}

bool IsOfKind(const json_value& value, ValueKind kind) {
    switch (kind) {
        case ValueKind::Integer:
            return value.type == json_integer;
        case ValueKind::String:
            return value.type == json_string && value.u.string.length > 0;
        case ValueKind::Array:
            return value.type == json_array && value.u.array.length > 0;
    }
    return false;
}

template <typename Target, size_t Count>
void ApplyMembers(const json_value& object, const Keyword<Target> (&keywords)[Count], Target& target) {
    for (unsigned int m = 0; m < object.u.object.length; ++m) {
        const json_object_entry& member = object.u.object.values[m];
        for (const Keyword<Target>& keyword : keywords) {
            if (NameMatches(member.name, member.name_length, keyword.name) && IsOfKind(*member.value, keyword.kind)) {
                keyword.take(target, *member.value);
                break;
            }
        }
    }
}

uint32_t Low32(const json_value& value) { return static_cast<uint32_t>(value.u.integer); }
uint16_t Low16(const json_value& value) { return static_cast<uint16_t>(value.u.integer); }
uint8_t Low8(const json_value& value) { return static_cast<uint8_t>(value.u.integer); }

// The string's bytes as they are, cut to the field, zeros behind them.
void CopyText(char* field, size_t fieldSize, const json_value& value) {
    memset(field, 0, fieldSize);
    memcpy(field, value.u.string.ptr, std::min<size_t>(value.u.string.length, fieldSize));
}

size_t TextLength(const char* field, size_t fieldSize) {
    const void* zero = memchr(field, '\0', fieldSize);
    return zero == nullptr ? fieldSize : static_cast<size_t>(static_cast<const char*>(zero) - field);
}

// Quantity * Price scaled down by 10^Exponenta, halves rounded up.
int64_t ComputedAmount(uint32_t quantity, int64_t price, uint8_t exponenta) {
    int64_t product = static_cast<int64_t>(static_cast<uint64_t>(quantity) * static_cast<uint64_t>(price));
    // 10^19 and up no longer fit the arithmetic. Any product is smaller than 10^19 in
    // magnitude, so the quotient is 0 and only rounding is left: at 10^19 a product
    // of at least half of it rounds to 1; from 10^20 on, half exceeds every product.
    if (exponenta >= 19) {
        return exponenta == 19 && product >= INT64_C(5000000000000000000) ? 1 : 0;
    }
    int64_t divisor = 1;
    for (uint8_t i = 0; i < exponenta; ++i) {
        divisor *= 10;
    }
    int64_t quotient = product / divisor;
    int64_t remainder = product % divisor;
    return quotient + (remainder + divisor / 2) / divisor;
}

void FinishItem(BasketItem& item) {
    if (item.ProductNameLen == 0) {
        item.ProductNameLen = static_cast<uint32_t>(TextLength(item.ProductName, sizeof item.ProductName));
    }
    if (item.CommodityCodeLen == 0) {
        item.CommodityCodeLen = static_cast<uint32_t>(TextLength(item.CommodityCode, sizeof item.CommodityCode));
    }
    if (item.Amount == 0) {
        item.Amount = ComputedAmount(item.Quantity, item.Price, item.Exponenta);
    }
}

const Keyword<BasketItem> kItemKeywords[] = {
    {"GoodsVersion", ValueKind::Integer,
     [](BasketItem& item, const json_value& value) { item.GoodsVersion = Low32(value); }},
    {"ProductName", ValueKind::String,
     [](BasketItem& item, const json_value& value) {
         ConvertUtf8ToCp1251(value.u.string.ptr, value.u.string.length, item.ProductName, sizeof item.ProductName);
     }},
    {"ProductNameLen", ValueKind::Integer,
     [](BasketItem& item, const json_value& value) {
         // Without a name yet, or at the field's full width, the length is measured.
         if (item.ProductName[0] != '\0' && Low32(value) != sizeof item.ProductName) {
             item.ProductNameLen = Low32(value);
         }
     }},
    {"CommodityCode", ValueKind::String,
     [](BasketItem& item, const json_value& value) { CopyText(item.CommodityCode, sizeof item.CommodityCode, value); }},
    {"CommodityCodeLen", ValueKind::Integer,
     [](BasketItem& item, const json_value& value) { item.CommodityCodeLen = Low32(value); }},
    {"DispenserNumber", ValueKind::Integer,
     [](BasketItem& item, const json_value& value) { item.DispenserNumber = Low8(value); }},
    {"Measure", ValueKind::String,
     [](BasketItem& item, const json_value& value) { item.Measure = value.u.string.ptr[0]; }},
    {"Exponenta", ValueKind::Integer, [](BasketItem& item, const json_value& value) { item.Exponenta = Low8(value); }},
    {"Quantity", ValueKind::Integer, [](BasketItem& item, const json_value& value) { item.Quantity = Low32(value); }},
    {"Price", ValueKind::Integer, [](BasketItem& item, const json_value& value) { item.Price = value.u.integer; }},
    {"Amount", ValueKind::Integer, [](BasketItem& item, const json_value& value) { item.Amount = value.u.integer; }},
};

const Keyword<BasketReading> kBasketKeywords[] = {
    {"BasketVersion", ValueKind::Integer,
     [](BasketReading& reading, const json_value& value) { reading.basket->BasketVersion = Low32(value); }},
    {"CurrencyCode", ValueKind::Integer,
     [](BasketReading& reading, const json_value& value) { reading.basket->CurrencyCode = Low16(value); }},
    {"TotalAmount", ValueKind::Integer,
     [](BasketReading& reading, const json_value& value) { reading.basket->TotalAmount = value.u.integer; }},
    {"SaleNumber", ValueKind::String,
     [](BasketReading& reading, const json_value& value) {
         CopyText(reading.basket->SaleNumber, sizeof reading.basket->SaleNumber, value);
     }},
    {"SaleNumberLen", ValueKind::Integer,
     [](BasketReading& reading, const json_value& value) { reading.basket->SaleNumberLen = Low32(value); }},
    {"ItemsNumber", ValueKind::Integer,
     [](BasketReading& reading, const json_value& value) {
         if (reading.basket->ItemsNumber == 0) {
             reading.countGiven = true;
         }
         reading.basket->ItemsNumber = Low16(value);
     }},
    {"Items", ValueKind::Array,
     [](BasketReading& reading, const json_value& value) { ReadBasketItems(&value, reading, !reading.countGiven); }},
};

// Doubling keeps long baskets from being copied over and over; the library only
// ever sees the stored items, one behind the other.
int GrowItemBlock(BasketReading& reading) {
    const size_t maxSlots = SIZE_MAX / sizeof(BasketItem);
    if (reading.storedItems >= maxSlots) {
        return -1;
    }
    size_t needed = reading.storedItems + 1;
    size_t slots = std::max(needed, std::min(reading.itemSlots, maxSlots / 2) * 2);
    void* block = realloc(reading.basket->Items, slots * sizeof(BasketItem));
    if (block == nullptr && slots > needed) {
        // Twice the room may be more than there is while one more slot is not.
        slots = needed;
        block = realloc(reading.basket->Items, slots * sizeof(BasketItem));
    }
    if (block == nullptr) {
        return -1;
    }
    reading.basket->Items = static_cast<BasketItem*>(block);
    reading.itemSlots = slots;
    return 0;
}

}  // namespace

BasketOfGoods* NewBasket() { return static_cast<BasketOfGoods*>(calloc(1, sizeof(BasketOfGoods))); }

BasketOfGoods* ReadBasket(const json_value* root) {
    if (root == nullptr || root->type != json_object) {
        return nullptr;
    }
    BasketOfGoods* basket = NewBasket();
    if (basket == nullptr) {
        return nullptr;
    }
    BasketReading reading = {basket, 0, 0, false};
    ApplyMembers(*root, kBasketKeywords, reading);
    return basket;
}

void ReadBasketItems(const json_value* array, BasketReading& reading, bool countFlag) {
    for (unsigned int i = 0; i < array->u.array.length; ++i) {
        const json_value& element = *array->u.array.values[i];
        if (element.type != json_object) {
            continue;
        }
        BasketItem item;
        memset(&item, 0, sizeof item);
        ApplyMembers(element, kItemKeywords, item);
        FinishItem(item);
        if (AppendBasketItem(reading, item) != 0) {
            return;
        }
        if (countFlag) {
            // ItemsNumber is 16 bits wide: past 65535 items the count wraps, while
            // every item is still stored.
            reading.basket->ItemsNumber = static_cast<uint16_t>(reading.basket->ItemsNumber + 1);
        }
    }
}

int AppendBasketItem(BasketReading& reading, const BasketItem& item) {
    if (reading.storedItems == reading.itemSlots && GrowItemBlock(reading) != 0) {
        return -1;
    }
    memcpy(&reading.basket->Items[reading.storedItems], &item, sizeof item);
    ++reading.storedItems;
    return 0;
}

int ConvertUtf8ToCp1251(const char* text, size_t length, char* field, size_t fieldSize) {
    return ConvertCharset("CP1251", "UTF-8", text, length, field, fieldSize);
}

int ConvertCharset(const char* toCharset, const char* fromCharset, const char* text, size_t length, char* field,
                   size_t fieldSize) {
    iconv_t conversion = iconv_open(toCharset, fromCharset);
    if (conversion == reinterpret_cast<iconv_t>(-1)) {
        static const char kFailure[] = "iconv error";
        memcpy(field, kFailure, std::min(sizeof kFailure, fieldSize));
        return 0;
    }
    memset(field, 0, std::min<size_t>(4, fieldSize));
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* out = field;
    size_t outLeft = fieldSize;
    // One call: whatever stops it (no room left, a sequence that is bad or cut off,
    // a character CP1251 lacks) leaves what came before in the field, and the name
    // is kept as far as that.
    iconv(conversion, &in, &inLeft, &out, &outLeft);
    iconv_close(conversion);
    return 1;
}
