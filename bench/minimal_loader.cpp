// The least a program can do with the payment library: load it and call one operation
// entry point once with a zeroed record. The yardstick of a whole program run.
//   minimal_loader <library> ProcessOwFull|ProcessOw
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "common/payment_library.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: minimal_loader <library> ProcessOwFull|ProcessOw\n", stderr);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    void* entry = library != nullptr ? dlsym(library, argv[2]) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "minimal_loader: %s\n", dlerror());
        return 1;
    }
    if (std::strcmp(argv[2], "ProcessOw") == 0) {
        UserAuthIntShort record;
        std::memset(&record, 0, sizeof record);
        reinterpret_cast<ProcessOwFunction>(entry)(&record);
    } else {
        UserAuthInt record;
        std::memset(&record, 0, sizeof record);
        reinterpret_cast<ProcessOwFullFunction>(entry)(&record, kUserAuthIntFullSize);
    }
    dlclose(library);
    return 0;
}
