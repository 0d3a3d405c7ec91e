// Turning a parsed goods file into the basket the library gets.
#pragma once

#include <cstddef>

#include "common/payment_library.h"

// json-parser's tree; only basket_reader.cpp looks inside it.
struct _json_value;
typedef struct _json_value json_value;

// A basket while its goods file is read: the record the library gets and what only
// the reading needs. The library sees storedItems consecutive items at Items.
struct BasketReading {
    BasketOfGoods* basket;
    size_t storedItems;  // of all "Items" members so far
    size_t itemSlots;    // room in the block at basket->Items
    bool countGiven;     // an "ItemsNumber" came while ItemsNumber was 0
};

// A zero-filled basket; null when memory is short.
BasketOfGoods* NewBasket();

// A new basket read from the root object of a goods file; null when the root is
// missing or not an object, or memory is short.
BasketOfGoods* ReadBasket(const json_value* root);

// Reads the objects of an "Items" array into items; with countFlag each stored item
// adds 1 to ItemsNumber.
void ReadBasketItems(const json_value* array, BasketReading& reading, bool countFlag);

// Stores a copy of item behind those stored so far. 0, or -1 when the block could
// not be made larger (the basket then is as it was).
int AppendBasketItem(BasketReading& reading, const BasketItem& item);

// Converts a product name into a fixed field, without a terminator. 1, or 0 when the
// conversion is not available ("iconv error" is then written into the field).
int ConvertUtf8ToCp1251(const char* text, size_t length, char* field, size_t fieldSize);
int ConvertCharset(const char* toCharset, const char* fromCharset, const char* text, size_t length, char* field,
                   size_t fieldSize);
