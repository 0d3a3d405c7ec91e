// Ostrel's costs: the basket callback against json-parser's bare parse of the same
// goods file, and a whole purchase run against the least program that makes the call.
#include <json.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "cli/basket.h"
#include "cli/run_state.h"

namespace {

// A basket as a till writes it: a Cyrillic product name, a commodity code, price and
// quantity per item.
std::string GoodsFile(int items) {
    std::string text = "{\"BasketVersion\":1,\"CurrencyCode\":643,\"TotalAmount\":0,\"SaleNumber\":\"S-000123\",\n\"Items\":[\n";
    for (int i = 0; i < items; ++i) {
        char item[256];
        // Quantity runs from 1000 to 2500 and price from 1990 to 2089. Item 8, for example, gets a
        // leading comma, quantity 1000 + 1 * 250 = 1250 and price 1998. An item takes some 160
        // bytes, well within the buffer.
        std::snprintf(item, sizeof item,
                      "%s{\"GoodsVersion\":1,\"ProductName\":\"Товар %06d\",\"CommodityCode\":\"46%011d\","
                      "\"Measure\":\"p\",\"Exponenta\":3,\"Quantity\":%d,\"Price\":%d,\"DispenserNumber\":0}\n",
                      i == 0 ? "" : ",", i, i, 1000 + i % 7 * 250, 1990 + i % 100);
        text += item;
    }
    return text + "]}\n";
}

// One file per item count, written at first use, so the parser and the loader are compared on the
// same basket.
std::string GoodsFilePathFor(int items) {
    std::string path = bench::Scratch() + "/goods-" + std::to_string(items) + ".json";
    if (!std::filesystem::exists(path)) bench::WriteFile(path, GoodsFile(items));
    return path;
}

// The file is read before the loop, so only parsing and freeing the tree are timed.
void JsonParse(benchmark::State& state, int items) {
    const std::string bytes = bench::ReadFile(GoodsFilePathFor(items));
    for (auto _ : state) {
        json_value* root = json_parse(bytes.c_str(), bytes.size());
        benchmark::DoNotOptimize(root);
        json_value_free(root);
    }
}

void LoadBasket(benchmark::State& state, int items) {
    // LoadBasketOfGoods takes no argument; the path reaches it through this global, which each
    // benchmark sets anew for its own size.
    GoodsFilePath = GoodsFilePathFor(items);
    for (auto _ : state) {
        BasketOfGoods* basket = LoadBasketOfGoods();
        if (basket == nullptr) {
            state.SkipWithError("no basket");
            // SkipWithError does not leave the loop by itself, and the lines below would use the
            // null basket.
            break;
        }
        benchmark::DoNotOptimize(basket);
        // Items goes first because its pointer lives in the basket. Freeing is timed, as
        // json_value_free is on the other side.
        std::free(basket->Items);
        std::free(basket);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<bench::Ratio> ratios;
    for (int items : {1000, 10000, 100000}) {
        const std::string n = std::to_string(items);
        // items is captured by value because the body runs later, inside RunBenchmarks, when the
        // loop variable is gone.
        bench::Register("json_parse/" + n, [items](benchmark::State& state) { JsonParse(state, items); });
        bench::Register("LoadBasketOfGoods/" + n, [items](benchmark::State& state) { LoadBasket(state, items); });
        ratios.push_back({"LoadBasketOfGoods / json_parse+json_value_free, " + n + " items",
                          "LoadBasketOfGoods/" + n, "json_parse/" + n, false, 1.3});
    }
    // Compares the loader with itself: ten times the items cost about 10 times as much when the
    // time grows linearly, so 12 leaves little room for anything steeper.
    ratios.push_back({"LoadBasketOfGoods, 100,000 items / 10,000 items", "LoadBasketOfGoods/100000",
                      "LoadBasketOfGoods/10000", false, 12});

    bench::Register("run/Ostrel purchase", [](benchmark::State& state) {
        bench::RunProgram(state, "ostrel", {OSTREL_PROGRAM, "/o1", "/a221", "/c643"});
    }, true);
    bench::Register("run/minimal loader ProcessOwFull", [](benchmark::State& state) {
        bench::RunProgram(state, "loader-full", {MINIMAL_LOADER, SIMULATOR_LIBRARY, "ProcessOwFull"});
    }, true);
    ratios.push_back({"Ostrel purchase / minimal loader, wall time", "run/Ostrel purchase",
                      "run/minimal loader ProcessOwFull", false, 1.2});
    ratios.push_back({"Ostrel purchase / minimal loader, peak memory", "run/Ostrel purchase",
                      "run/minimal loader ProcessOwFull", true, 1.2});
    return bench::RunBenchmarks(argc, argv, ratios);
}
