// Loads the payment library by the name given, as the programs do, and makes one
// version query and one purchase; prints what came back.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "common/payment_library.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto version = reinterpret_cast<GetLumbaVersionFunction>(dlsym(library, "GetLumbaVersion"));
    auto process = reinterpret_cast<ProcessOwFullFunction>(dlsym(library, "ProcessOwFull"));
    if (version == nullptr || process == nullptr) return 4;
    UserAuthInt record{};
    record.operType = kPurchaseOperation;
    std::memcpy(record.amount, "2500", 4);
    int versionNumber = version();
    int result = process(&record, sizeof record);
    std::printf("version=%d result=%d responseCode=%.4s\n", versionNumber, result, record.responseCode);
    return 0;
}
