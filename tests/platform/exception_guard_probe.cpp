// Runs calls into the payment library inside the platform's exception guard, as the
// programs do, and prints how each ended: "caught" or "returned". Run by
// exception_guard_test.cpp against the simulator, on POSIX and under Wine.
//   exception_guard_probe <library> library|callback|own|fault [unguarded]
// "library" calls ProcessOwFull, "callback" first registers a basket callback that
// throws, "own" throws from the guarded code itself, "fault" calls ProcessOwFull
// once. Each guarded call runs twice; "unguarded" then calls ProcessOwFull once more
// with no guard around it.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/payment_library.h"
#include "platform/entry_point.h"
#include "platform/exception_guard.h"
#include "platform/win32.h"

namespace {

platform::LibraryEntry<ProcessOwFullFunction> ProcessOwFullEntry;

extern "C" BasketOfGoods* ThrowingBasket() {
    platform::PassExceptionsToTheGuard([] { throw std::runtime_error("no basket"); });
    std::puts("the callback returned");
    return nullptr;
}

void CallLibrary() {
    UserAuthInt record;
    std::memset(&record, 0, sizeof record);
    ProcessOwFullEntry(&record, kUserAuthIntFullSize);
}

void Guarded(void (*body)()) {
    std::puts(platform::EndedByException([body] { body(); }) ? "caught" : "returned");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) return 3;
    ProcessOwFullEntry = GetProcAddressAs<ProcessOwFullFunction>(library, "ProcessOwFull");
    auto setBasket = GetProcAddressAs<SetBasketOfGoodsCBFunction>(library, "SetBasketOfGoodsCB");
    if (ProcessOwFullEntry == nullptr || setBasket == nullptr) return 3;

    const char* kind = argv[2];
    const int rounds = std::strcmp(kind, "fault") == 0 ? 1 : 2;
    if (std::strcmp(kind, "callback") == 0) setBasket(ThrowingBasket);
    for (int round = 0; round < rounds; ++round) {
        if (std::strcmp(kind, "own") == 0) {
            Guarded([] { throw 7; });
        } else {
            Guarded(CallLibrary);
        }
    }
    if (argc > 3 && std::strcmp(argv[3], "unguarded") == 0) CallLibrary();
    std::puts("end");
    return 0;
}
