// The entry points of the payment library and the records that only its service
// queries and basket callback exchange. The library is loaded at run time and each
// entry point is taken by name, so these are the shapes the callers cast to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/user_auth_int.h"

#pragma pack(push, 1)

struct PinBlockRequest {
    char cardNumber[21];
    char pinKey[51];
    char masterKey;
    char answer1[201];
    char answer2[201];
    char answer3[32];
};
static_assert(sizeof(PinBlockRequest) == 507, "PIN block request size");
static_assert(offsetof(PinBlockRequest, answer1) == 73, "PIN block answer offset");
static_assert(offsetof(PinBlockRequest, answer3) == 475, "PIN block last answer offset");

// The fifth text's width is ours to choose; the library only ever fills texts.
struct CardTrackData {
    char text1[80];
    char text2[41];
    char text3[108];
    char text4[21];
    char text5[80];
};
static_assert(offsetof(CardTrackData, text5) == 250, "card track fifth text offset");

struct BasketItem {
    uint32_t GoodsVersion;
    char ProductName[16];
    uint32_t ProductNameLen;
    char CommodityCode[14];
    uint32_t CommodityCodeLen;
    uint8_t DispenserNumber;
    char Measure;
    uint8_t Exponenta;
    uint32_t Quantity;
    int64_t Price;
    int64_t Amount;
};
static_assert(sizeof(BasketItem) == 65, "basket item size");
static_assert(offsetof(BasketItem, CommodityCode) == 24, "CommodityCode offset");
static_assert(offsetof(BasketItem, Quantity) == 45, "Quantity offset");
static_assert(offsetof(BasketItem, Amount) == 57, "Amount offset");

// Items is an address: 4 bytes in the 32-bit build the library lives in, 8 on a
// 64-bit host, which makes the record 68 bytes there.
struct BasketOfGoods {
    uint32_t BasketVersion;
    uint16_t CurrencyCode;
    int64_t TotalAmount;
    char SaleNumber[40];
    uint32_t SaleNumberLen;
    uint16_t ItemsNumber;
    BasketItem* Items;
};
static_assert(offsetof(BasketOfGoods, SaleNumber) == 14, "SaleNumber offset");
static_assert(offsetof(BasketOfGoods, ItemsNumber) == 58, "ItemsNumber offset");
static_assert(offsetof(BasketOfGoods, Items) == 60, "Items offset");
static_assert(sizeof(BasketOfGoods) == 60 + sizeof(BasketItem*), "basket size");

#pragma pack(pop)

extern "C" {
typedef BasketOfGoods* (*BasketOfGoodsCallback)();

typedef int (*ProcessOwFullFunction)(UserAuthInt* record, int length);
typedef int (*ProcessOwFunction)(UserAuthIntShort* record);
typedef void* (*CreateZopraFunction)();
typedef int (*ZopraRunFunction)(void* handle, int operation);
typedef int (*DeleteZopraFunction)(void* handle);
typedef int (*GetLumbaVersionFunction)();
typedef int (*PosInitFunction)(const char* configuration);
typedef int (*GetSerialNumberFunction)(char* serialNumber, int length);
typedef int (*GetDialogsConfigFunction)(char* configuration, int length);
typedef int (*ReadCardHashFunction)(char* hash5, char* hash41, char* cardNumber20);
typedef int (*ReadCardHash2Function)(char* hash5, char* hash41);
typedef int (*ReadCard2Function)(char* cardNumber);
typedef int (*ReadBarcodeFunction)(int size, char* barcode);
typedef int (*GetCardTrackFunction)(CardTrackData* tracks);
typedef int (*GetEncPinBlockFunction)(PinBlockRequest* request);
typedef int (*SetBasketOfGoodsCBFunction)(BasketOfGoodsCallback callback);
}
