// Any bytes as the goods file, read through the basket callback as the library would
// call it: a basket exactly when the file is a JSON object, no read or write outside
// what was allocated, and everything handed over can be freed.
#include <json.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/basket.h"
#include "cli/run_state.h"
#include "fuzz/fuzz_support.h"

namespace {

bool IsJsonObject(const uint8_t* data, std::size_t size) {
    std::string copy(reinterpret_cast<const char*>(data), size);
    json_value* root = json_parse(copy.c_str(), size);
    bool object = root != nullptr && root->type == json_object;
    if (root != nullptr) json_value_free(root);
    return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string path = fuzz_support::ScratchFolder() + "/goods.json";
    fuzz_support::WriteBytes(path, data, size);
    GoodsFilePath = path;

    BasketOfGoods* basket = LoadBasketOfGoods();
    FUZZ_EXPECT((basket != nullptr) == (size > 0 && IsJsonObject(data, size)));
    if (basket == nullptr) return 0;
    std::free(basket->Items);
    std::free(basket);
    return 0;
}
