// The payment library's entry points, taken by name and called so that the library
// may remove its own arguments (stdcall) or leave them to the caller (cdecl).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/win32.h"

namespace platform {

#if defined(__i386__)
// Calls `function` with `count` four-byte arguments from a stack pointer of its own and
// puts the caller's back afterwards, whatever the callee did to it. The name is fixed
// for the assembler, with no prefix, on Windows and Linux alike.
std::uint32_t CallRestoringStack(const void* function, const std::uint32_t* arguments, std::uint32_t count) asm(
    "platform_call_restoring_stack");

template <typename Value>
std::uint32_t StackWord(Value value) {
    static_assert(sizeof(Value) == 4 && std::is_trivially_copyable<Value>::value,
                  "every entry point argument is one four-byte stack slot");
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

template <typename Value>
Value FromWord(std::uint32_t word) {
    static_assert(sizeof(Value) == 4 && std::is_trivially_copyable<Value>::value,
                  "every entry point returns in one register");
    Value value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}
#endif

template <typename Function>
class LibraryEntry;

// Called like the function pointer it holds; compares with nullptr like one.
template <typename Result, typename... Arguments>
class LibraryEntry<Result (*)(Arguments...)> {
public:
    using Function = Result (*)(Arguments...);

    LibraryEntry() = default;
    LibraryEntry(Function function) : function_(function) {}

    Result operator()(Arguments... arguments) const {
#if defined(__i386__)
        // One slot more, so that an entry without arguments still has an array.
        const std::uint32_t words[sizeof...(Arguments) + 1] = {StackWord(arguments)...};
        return FromWord<Result>(
            CallRestoringStack(reinterpret_cast<const void*>(function_), words, sizeof...(Arguments)));
#else
        return function_(arguments...);
#endif
    }

    bool operator==(std::nullptr_t) const { return function_ == nullptr; }
    bool operator!=(std::nullptr_t) const { return function_ != nullptr; }

private:
    Function function_ = nullptr;
};

}  // namespace platform

template <typename Function>
platform::LibraryEntry<Function> GetProcAddressAs(HMODULE module, const char* name) {
    // Through void*, because casting one function type to another draws a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
