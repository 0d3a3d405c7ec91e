#include "cli/basket.h"

#include <json.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/basket_reader.h"
#include "cli/run_state.h"
#include "platform/exception_guard.h"
#include "platform/file.h"

namespace {

BasketOfGoods* ReadGoodsFile() {
    const char* path = GoodsFilePath.c_str();
    uint64_t size = 0;
    if (platform::QueryFileSize(path, &size) != 0 || size == 0) {
        return nullptr;
    }
    FILE* file = platform::OpenFile(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    // json-parser may look one byte past a literal or escape cut off at the end of
    // its input; a zero byte there ends that look without being parsed.
    char* buffer = size < SIZE_MAX ? static_cast<char*>(malloc(static_cast<size_t>(size) + 1)) : nullptr;
    if (buffer == nullptr) {
        fclose(file);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(size);
    if (fread(buffer, 1, length, file) != length) {
        free(buffer);
        fclose(file);
        return nullptr;
    }
    buffer[length] = '\0';
    json_value* root = json_parse(buffer, length);
    BasketOfGoods* basket = ReadBasket(root);
    if (root != nullptr) {
        json_value_free(root);
    }
    free(buffer);
    fclose(file);
    return basket;
}

}  // namespace

// Runs inside the library's call: what it throws must reach Ostrel's guard across the
// library's frames.
BasketOfGoods* LoadBasketOfGoods() {
    BasketOfGoods* basket = nullptr;
    platform::PassExceptionsToTheGuard([&] { basket = ReadGoodsFile(); });
    return basket;
}
