// Each simulator build exports exactly the entry points it is meant to.
#include <dlfcn.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/support/test_support.h"

namespace simulator_tests {
namespace {

// The reference for both checks below: the names looked up in each library and the full
// simulator's exact export list. A new entry point must be added here too, or the symbol
// comparison fails. The order does not matter.
const std::vector<std::string> kEntryPoints = {
    "ProcessOwFull", "ProcessOw",        "CreateZopra",     "DeleteZopra",   "ZopraSet",      "ZopraGet",
    "ZopraRun",      "GetLumbaVersion",  "PosInit",         "GetSerialNumber", "GetDialogsConfig",
    "ReadCardHash",  "ReadCardHash2",    "ReadCard2",       "ReadBarcode",   "GetCardTrack",  "GetEncPinBlock",
    "SetBasketOfGoodsCB",
};

// `missing` must be in kEntryPoints, because erasing at end() is undefined. With 18 names in the
// list, 17 remain.
std::vector<std::string> AllBut(const std::string& missing) {
    std::vector<std::string> names = kEntryPoints;
    names.erase(std::find(names.begin(), names.end(), missing));
    return names;
}

// `name` is first a bare build name and becomes a library path in AllLibraries.
struct Variant {
    std::string name;
    std::vector<std::string> exports;
};

// Each name must match a library that the build produces, or dlopen fails in the tests. The empty
// list expects a library that loads but exports nothing.
std::vector<Variant> Variants() {
    return {
        {"drovik-no-GetLumbaVersion", AllBut("GetLumbaVersion")},
        {"drovik-no-ReadCard2", AllBut("ReadCard2")},
        {"drovik-no-ProcessOwFull", AllBut("ProcessOwFull")},
        {"drovik-no-SetBasketOfGoodsCB", AllBut("SetBasketOfGoodsCB")},
        {"drovik-no-ProcessOw", AllBut("ProcessOw")},
        {"drovik-objects-and-full",
         {"CreateZopra", "DeleteZopra", "ZopraSet", "ZopraGet", "ZopraRun", "ProcessOwFull"}},
        {"drovik-no-ZopraSet", AllBut("ZopraSet")},
        {"drovik-only-ProcessOwFull", {"ProcessOwFull"}},
        {"drovik-only-ProcessOw", {"ProcessOw"}},
        {"drovik-none", {}},
    };
}

// The full simulator is added after the loop because its path is already complete and must not go
// through SimulatorVariant.
std::vector<Variant> AllLibraries() {
    std::vector<Variant> libraries = Variants();
    for (Variant& variant : libraries) variant.name = test_support::SimulatorVariant(variant.name);
    libraries.push_back({test_support::SimulatorLibrary(), kEntryPoints});
    return libraries;
}

TEST(SimulatorVariants, BindExactlyTheirEntryPoints) {
    for (const Variant& library : AllLibraries()) {
        void* handle = ::dlopen(library.name.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        // Looks up the full list in each library, so an entry that should be absent is checked as
        // well as one that should be present.
        for (const std::string& entry : kEntryPoints) {
            const bool expected =
                std::find(library.exports.begin(), library.exports.end(), entry) != library.exports.end();
            EXPECT_EQ(::dlsym(handle, entry.c_str()) != nullptr, expected) << library.name << ": " << entry;
        }
        ::dlclose(handle);
    }
}

// Lookups by name cannot reveal a symbol nobody asks for, so this test lists the dynamic symbols
// with nm and compares whole sets.
TEST(SimulatorVariants, DefineNoOtherDynamicSymbols) {
    for (const Variant& library : AllLibraries()) {
        test_support::ProcessResult nm =
            test_support::RunProcess(test_support::NmProgram(), {"-D", "--defined-only", library.name}, {}, "/");
        ASSERT_EQ(nm.exitCode, 0) << nm.err;
        std::set<std::string> defined;
        std::istringstream lines(nm.out);
        // Relies on each line having three words: address, type and name. Undefined symbols have
        // no address and would shift the words, which --defined-only prevents.
        for (std::string address, type, name; lines >> address >> type >> name;) defined.insert(name);
        EXPECT_EQ(defined, std::set<std::string>(library.exports.begin(), library.exports.end())) << library.name;
    }
}

// Leaving out one entry must not change another: this variant still gives version 2, the full
// simulator's default.
TEST(SimulatorVariants, AnswerLikeTheFullSimulator) {
    void* handle = ::dlopen(test_support::SimulatorVariant("drovik-no-ReadCard2").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto version = reinterpret_cast<int (*)()>(::dlsym(handle, "GetLumbaVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 2);
    ::dlclose(handle);
}

}  // namespace
}  // namespace simulator_tests
