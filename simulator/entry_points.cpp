// The payment library's entry points, answering like an approving terminal unless
// the scenario says otherwise, and recording what each call received.
#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/payment_library.h"
#include "simulator/record_fields.h"
#include "simulator/recorder.h"
#include "simulator/scenario.h"

// The stdcall build's entry points remove their own arguments, as those of many
// Windows libraries do.
#ifdef SIMULATOR_STDCALL
#define SIMULATOR_CONVENTION __attribute__((stdcall))
#else
#define SIMULATOR_CONVENTION
#endif

// On Windows each library's .def file chooses its exports, so nothing is marked there.
#ifdef _WIN32
#define SIMULATOR_EXPORT extern "C" SIMULATOR_CONVENTION
#else
// C linkage keeps the names unmangled, so they can be looked up as written, and default visibility
// keeps them exported even in a build that hides its symbols.
#define SIMULATOR_EXPORT extern "C" __attribute__((visibility("default"))) SIMULATOR_CONVENTION
#endif

namespace drovik_sim {
namespace {

// Counts ProcessOw and ProcessOwFull together, from 1: after one call of each, the next is call 3
// whichever entry it goes to. The other entries pass call 0, which means that no per-call key is
// looked up.
int g_operationCalls = 0;
// Null until SetBasketOfGoodsCB stores a callback; passing null there turns the basket call off
// again.
BasketOfGoodsCallback g_basketCallback = nullptr;
// CreateZopra hands out the address of this one static object, so repeated creates yield the same
// pointer and DeleteZopra has nothing to free.
struct ZopraObject {
    int marker;
} g_zopra{0x2A};

// Sixteen characters, so a 20-byte card buffer gets four zero bytes after it.
constexpr char kMaskedCard[] = "400000******0002";

// Cuts or zero-fills to exactly `width` bytes: "VISA" at width 6 becomes the four letters and two
// zeros. A value of `width` bytes or more ends up without a terminating zero.
std::string Padded(const std::string& value, std::size_t width) {
    std::string bytes = value.substr(0, width);
    bytes.resize(width, '\0');
    return bytes;
}

// Drops whatever would pass `limit`: 10 bytes at offset 95 of a 100-byte record write only 5. The
// offset test has to come first, as `limit - offset` is unsigned and would wrap to a huge size.
void Put(unsigned char* record, std::size_t limit, std::size_t offset, const std::string& bytes) {
    if (record == nullptr || offset >= limit) return;
    std::memcpy(record + offset, bytes.data(), std::min(bytes.size(), limit - offset));
}

// Overwrites the whole width and not just the text, so none of the caller's earlier bytes remain
// behind the value.
void FillText(char* buffer, long long width, const std::string& text) {
    if (buffer == nullptr || width <= 0) return;
    std::string bytes = Padded(text, static_cast<std::size_t>(width));
    std::memcpy(buffer, bytes.data(), bytes.size());
}

// "ProcessOw", 2 and "result" give "ProcessOw[2].result".
std::string CallKey(const std::string& entry, int call, const std::string& suffix) {
    return entry + "[" + std::to_string(call) + "]." + suffix;
}

// The per-call key first (operation calls only), then the plain one.
std::optional<long long> IntegerFor(const Scenario& scenario, const std::string& entry, int call,
                                    const std::string& suffix) {
    // A per-call value that is not an integer counts as absent here, so the plain key still
    // applies.
    if (call > 0) {
        if (auto value = scenario.Integer(CallKey(entry, call, suffix))) return value;
    }
    return scenario.Integer(entry + "." + suffix);
}

#ifdef _WIN32
// A library built with Microsoft's compiler throws by raising this structured
// exception: the magic number, the thrown object and the description of its type
// (64-bit throws add the module that the description lies in). The object is kept for
// the process, no one frees it; the type description is left out, so that a catch
// clause of Microsoft's would find no type to match, and the module with it.
[[noreturn]] void ThrowAsMicrosoftCpp(const std::string& message) {
    const std::runtime_error* thrown = new std::runtime_error(message);
    const ULONG_PTR parameters[] = {0x19930520, reinterpret_cast<ULONG_PTR>(thrown), 0, 0};
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, sizeof(void*) == 8 ? 4 : 3, parameters);
    // Keeps the noreturn promise should RaiseException ever come back.
    std::abort();
}
#endif

// Zero means no throw and the per-call key is asked first, so "ProcessOw.throw=1" with
// "ProcessOw[2].throw=0" spares call 2 alone.
void MaybeThrow(const Scenario& scenario, const std::string& entry, int call = 0) {
    auto value = IntegerFor(scenario, entry, call, "throw");
    if (!value || *value == 0) return;
    const std::string message = "drovik simulator: " + entry + " throws as the scenario asks";
#ifdef _WIN32
    ThrowAsMicrosoftCpp(message);
#else
    throw std::runtime_error(message);
#endif
}

// A write through a null pointer, which the sanitizers are told to leave to the system.
__attribute__((no_sanitize("undefined"))) void MaybeFault(const Scenario& scenario, const std::string& entry,
                                                          int call = 0) {
    auto value = IntegerFor(scenario, entry, call, "fault");
    if (!value || *value == 0) return;
    // The volatile pointer hides its null value from the optimizer, and the volatile target makes
    // the store mandatory; without them the compiler could drop or replace the write.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// A value outside the int range gives the fallback and is not clamped: 2147483648 yields
// `fallback`. This holds for a per-call value too, which then does not lead back to the plain key.
int ResultFor(const Scenario& scenario, const std::string& entry, int fallback, int call = 0) {
    auto value = IntegerFor(scenario, entry, call, "result");
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return fallback;
    }
    return static_cast<int>(*value);
}

// Only a missing key gives the fallback; a key with an empty value yields the empty text.
std::string TextFor(const Scenario& scenario, const std::string& key, const std::string& fallback) {
    return scenario.Text(key).value_or(fallback);
}

// The library owns each basket it gets, and keeps it: once it holds one it also stays
// loaded to the end of the process, so that a leak checker finds the baskets reachable
// after the program has freed the library. The item block is kept on its own, as a
// checker does not see the basket's packed, unaligned Items address.
std::vector<void*>* g_keptBaskets = nullptr;

// A reference on this library that no FreeLibrary or dlclose of the program drops.
void StayLoaded() {
#ifdef _WIN32
    HMODULE self;
    // The first flag finds the module by an address inside it, so no file name is needed; the
    // second keeps it loaded until the process ends.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&StayLoaded), &self);
#else
    Dl_info self;
    // dlopen wants a path, and dladdr supplies it from an address inside this library.
    if (dladdr(reinterpret_cast<void*>(&StayLoaded), &self) != 0 && self.dli_fname != nullptr) {
        // RTLD_NOLOAD only fetches the copy that is already loaded, and RTLD_NODELETE keeps that
        // copy from being unloaded. The returned handle is not closed.
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

// Only the first basket pins the library; later ones are just added. The vector is never deleted,
// so it still holds the pointers when the process exits.
void KeepBasket(BasketOfGoods* basket) {
    if (g_keptBaskets == nullptr) {
        StayLoaded();
        g_keptBaskets = new std::vector<void*>;
    }
    g_keptBaskets->push_back(basket);
    g_keptBaskets->push_back(basket->Items);
}

void MaybeCallBasket(const Scenario& scenario, const std::string& entry) {
    // A missing "basket.call" compares unequal to every entry name, so without that key the
    // callback is not called.
    if (g_basketCallback == nullptr || scenario.Text("basket.call") != entry) return;
    BasketOfGoods* basket = g_basketCallback();
    if (basket == nullptr) {
        Record("basket null");
        return;
    }
    KeepBasket(basket);
    long long count = basket->ItemsNumber;
    // The scenario may replace the basket's own item count with one from 0 to 65535; any other
    // value leaves ItemsNumber in force.
    if (auto items = scenario.Integer("basket.items"); items && *items >= 0 && *items <= 65535) {
        count = *items;
    }
    // With no item array there is nothing to read, whatever either count says, and the log shows
    // items=0.
    if (basket->Items == nullptr) count = 0;
    // One file holds the basket structure directly followed by its items, so item n, counted from
    // 0, starts at sizeof(BasketOfGoods) + n * sizeof(BasketItem).
    std::string bytes = BytesAt(basket, sizeof(BasketOfGoods)) +
                        BytesAt(basket->Items, count * static_cast<long long>(sizeof(BasketItem)));
    Record("basket items=" + std::to_string(count), "basket", &bytes);
}

// Common start of every entry: record, then the basket, then a requested fault or throw.
Scenario Begin(const std::string& entry, const std::string& line, const std::string* bytes,
               int call = 0) {
    // Recording comes before the steps that may not return, so a call that faults or throws is
    // still in the log, and its line stands ahead of the basket's.
    Record(line, entry, bytes);
    // Read afresh on each call: a scenario file changed between two calls governs the second one.
    Scenario scenario = Scenario::Load();
    MaybeCallBasket(scenario, entry);
    // When a scenario asks for both, the fault comes first and the throw is not reached.
    MaybeFault(scenario, entry, call);
    MaybeThrow(scenario, entry, call);
    return scenario;
}

std::string DefaultCheque(const std::string& amount) {
    // CP1251: "ЧЕК", "ОПЛАТА", "СУММА: <amount>", "ОДОБРЕНО".
    return "\xD7\xC5\xCA\r\n"
           "\xCE\xCF\xCB\xC0\xD2\xC0\r\n"
           "\xD1\xD3\xCC\xCC\xC0: " + amount + "\r\n"
           "\xCE\xC4\xCE\xC1\xD0\xC5\xCD\xCE\r\n";
}

// An empty "cheque.file" value turns the cheque off, and a relative path lands in the current
// directory. Each operation replaces the file of the one before; a file that cannot be opened is
// passed over and does not alter the operation's result.
void WriteCheque(const Scenario& scenario, const std::string& amount) {
    const std::string path = TextFor(scenario, "cheque.file", "cheque.txt");
    if (path.empty()) return;
    const std::string text = scenario.Text("cheque.text").value_or(DefaultCheque(amount));
    // Binary mode, so that Windows does not turn the text's CR LF into CR CR LF.
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void WriteField(unsigned char* record, std::size_t limit, const RecordField& field, const std::string& value) {
    if (field.kind == FieldKind::Text) {
        Put(record, limit, field.offset, Padded(value, field.width));
        return;
    }
    unsigned long long number = 0;
    if (!value.empty()) {
        // An empty value writes zero, while a value that is not an integer leaves the field as the
        // caller filled it.
        auto parsed = ParseInteger(value);
        if (!parsed) return;
        number = static_cast<unsigned long long>(*parsed);
    }
    std::string bytes;
    // Lowest byte first, whatever the machine's own order: 258 in a four-byte field becomes 02 01
    // 00 00, and -1 becomes four FF bytes. Higher bytes that do not fit are dropped.
    for (std::size_t i = 0; i < field.width; ++i) bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
    Put(record, limit, field.offset, bytes);
}

// Writes the answer into a record of `limit` bytes whose named fields end at `fieldLimit`.
void Answer(unsigned char* record, std::size_t limit, std::size_t fieldLimit, const Scenario& scenario,
            int call) {
    // The fields of an approved payment. Both passes below write into this same map, so a scenario
    // replaces single fields and the others keep these values.
    std::map<std::string, std::string> named = {
        {"responseCode", "000"}, {"authCode", "A1B2C3"},     {"rrn", "612345678901"},
        {"pan", kMaskedCard},    {"terminalID", "00012345"}, {"ApplicationLabel", "VISA"},
        {"text_message", "APPROVED"},
    };
    std::map<long long, std::string> raw;
    std::map<long long, std::string> rawForCall;
    // The closing bracket belongs to the prefix, which keeps call 1 from taking the keys of call
    // 10.
    const std::string callPrefix = "answer[" + std::to_string(call) + "]";
    // General keys are taken first and per-call keys second, so on call 2 "answer[2].rrn" beats
    // "answer.rrn" wherever the two stand in the file.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string prefix = pass == 0 ? "answer" : callPrefix;
        for (const auto& [key, value] : scenario.Values()) {
            // The key must go on past the prefix, because the next character decides its kind. In
            // the first pass "answer[2].rrn" gets through this test but is then ignored, as a
            // bracket follows "answer".
            if (key.compare(0, prefix.size(), prefix) != 0 || key.size() <= prefix.size()) continue;
            const std::string rest = key.substr(prefix.size() + 1);
            if (key[prefix.size()] == '.') {
                named[rest] = value;
            } else if (key[prefix.size()] == '@') {
                auto offset = ParseInteger(rest);
                // "answer@16" sets raw bytes from offset 16 on, with no padding and no regard to
                // field borders.
                if (offset && *offset >= 0) (pass == 0 ? raw : rawForCall)[*offset] = value;
            }
        }
    }
    for (const auto& [name, value] : named) {
        const RecordField* field = FindRecordField(name);
        // An unknown name, or a field that ends beyond `fieldLimit`, is skipped whole. A field
        // that passes here but crosses `limit` is cut by Put.
        if (field == nullptr || field->offset + field->width > fieldLimit) continue;
        WriteField(record, limit, *field, value);
    }
    // Raw bytes go in after the named fields, and the per-call ones last, so the later write wins
    // wherever they overlap.
    for (const auto* writes : {&raw, &rawForCall}) {
        for (const auto& [offset, bytes] : *writes) {
            if (static_cast<unsigned long long>(offset) < limit) Put(record, limit, offset, bytes);
        }
    }
}

int Operate(const std::string& entry, const std::string& line, void* address, std::size_t limit,
            std::size_t fieldLimit) {
    const int call = ++g_operationCalls;
    unsigned char* record = static_cast<unsigned char*>(address);
    // Copied before Answer changes the record: the log must show what the caller sent, and the
    // cheque takes its amount from here.
    const std::string received = BytesAt(record, static_cast<long long>(limit));
    Scenario scenario = Begin(entry, line, record != nullptr ? &received : nullptr, call);

    // The full record's offset serves the short record as well. A null record, or one that ends
    // before the amount, gives an empty amount; without the size test substr could throw.
    constexpr std::size_t amountOffset = offsetof(UserAuthInt, amount);
    std::string amount = received.size() > amountOffset ? received.substr(amountOffset, sizeof(UserAuthInt::amount))
                                                        : std::string();
    // The text ends at its first zero byte; if there is none, the whole field is the amount.
    amount = amount.substr(0, amount.find('\0'));

    Answer(record, record != nullptr ? limit : 0, fieldLimit, scenario, call);
    // Neither the answer nor the cheque depends on the result chosen below. A scenario for a
    // declined payment has to set "answer.responseCode" and the cheque keys itself, besides the
    // result.
    WriteCheque(scenario, amount);
    return ResultFor(scenario, entry, 0, call);
}

}  // namespace
}  // namespace drovik_sim

using namespace drovik_sim;

// The log keeps the length as passed, while the size used is forced between 0 and the full record
// size: -1 becomes 0 and leaves the record untouched, and an oversized length reaches no byte past
// the full record.
SIMULATOR_EXPORT int ProcessOwFull(UserAuthInt* record, int length) {
    const int limit = std::max(0, std::min(length, kUserAuthIntFullSize));
    return Operate("ProcessOwFull", "ProcessOwFull length=" + std::to_string(length), record,
                   static_cast<std::size_t>(limit), kUserAuthIntFullSize);
}

// Named fields stop where `reserved` begins, but raw "answer@" writes may go on to the end of the
// short record.
SIMULATOR_EXPORT int ProcessOw(UserAuthIntShort* record) {
    return Operate("ProcessOw", "ProcessOw", record, kUserAuthIntShortSize, offsetof(UserAuthIntShort, reserved));
}

SIMULATOR_EXPORT void* CreateZopra() {
    Scenario scenario = Begin("CreateZopra", "CreateZopra", nullptr);
    // Only an explicit 0 gives null; a missing key or any other value gives the object.
    if (scenario.Integer("CreateZopra.result") == 0) return nullptr;
    return &g_zopra;
}

// The pointer is neither checked nor used, so a delete without a create gets the same answer.
SIMULATOR_EXPORT int DeleteZopra(void*) {
    Scenario scenario = Begin("DeleteZopra", "DeleteZopra", nullptr);
    return ResultFor(scenario, "DeleteZopra", 0);
}

// Nobody sets or reads object parameters; these exist so the names can be bound.
SIMULATOR_EXPORT int ZopraSet(void*, int, const char*) {
    // No scenario is loaded here, so the result stays 0 whatever the file says.
    Record("ZopraSet");
    return 0;
}

// The caller's buffer is left as it was.
SIMULATOR_EXPORT int ZopraGet(void*, int, char*, int) {
    Record("ZopraGet");
    return 0;
}

// Not counted as an operation, so only plain keys such as "ZopraRun.result" apply.
SIMULATOR_EXPORT int ZopraRun(void*, int operation) {
    Scenario scenario = Begin("ZopraRun", "ZopraRun operation=" + std::to_string(operation), nullptr);
    return ResultFor(scenario, "ZopraRun", 0);
}

SIMULATOR_EXPORT int GetLumbaVersion() {
    Scenario scenario = Begin("GetLumbaVersion", "GetLumbaVersion", nullptr);
    return ResultFor(scenario, "GetLumbaVersion", 2);
}

// Null and empty are told apart: null logs config=null and leaves no .bin file, while an empty
// string logs config="" and leaves an empty one.
SIMULATOR_EXPORT int PosInit(const char* configuration) {
    const std::string text = configuration != nullptr ? configuration : "";
    const std::string line =
        configuration != nullptr ? "PosInit config=\"" + text + "\"" : std::string("PosInit config=null");
    Scenario scenario = Begin("PosInit", line, configuration != nullptr ? &text : nullptr);
    return ResultFor(scenario, "PosInit", 0);
}

// `length` is taken as the buffer's real size, both for recording what the caller left there and
// for filling it; zero or less touches nothing.
SIMULATOR_EXPORT int GetSerialNumber(char* serialNumber, int length) {
    const std::string received = BytesAt(serialNumber, length);
    Scenario scenario = Begin("GetSerialNumber", "GetSerialNumber length=" + std::to_string(length),
                              serialNumber != nullptr ? &received : nullptr);
    FillText(serialNumber, length, TextFor(scenario, "GetSerialNumber.text", "00012345"));
    return ResultFor(scenario, "GetSerialNumber", 0);
}

SIMULATOR_EXPORT int GetDialogsConfig(char* configuration, int length) {
    const std::string received = BytesAt(configuration, length);
    Scenario scenario = Begin("GetDialogsConfig", "GetDialogsConfig length=" + std::to_string(length),
                              configuration != nullptr ? &received : nullptr);
    FillText(configuration, length, TextFor(scenario, "GetDialogsConfig.text", "0"));
    return ResultFor(scenario, "GetDialogsConfig", 0);
}

namespace {
// Four characters and the terminator fill the 5-byte buffer exactly, as the forty below fill the
// 41-byte one.
constexpr char kDefaultHash5[] = "A1B2";
constexpr char kDefaultHash41[] = "5D41402ABC4B2A76B9719D911017C592AE0C8D21";
}  // namespace

SIMULATOR_EXPORT int ReadCardHash(char* hash5, char* hash41, char* cardNumber20) {
    // The buffers are joined in argument order, at offsets 0, 5 and 46 of 66 bytes. A null one
    // adds nothing, which moves those after it forward.
    const std::string received = BytesAt(hash5, 5) + BytesAt(hash41, 41) + BytesAt(cardNumber20, 20);
    Scenario scenario = Begin("ReadCardHash", "ReadCardHash", &received);
    FillText(hash5, 5, TextFor(scenario, "ReadCardHash.text1", kDefaultHash5));
    FillText(hash41, 41, TextFor(scenario, "ReadCardHash.text2", kDefaultHash41));
    FillText(cardNumber20, 20, TextFor(scenario, "ReadCardHash.text3", kMaskedCard));
    return ResultFor(scenario, "ReadCardHash", 0);
}

SIMULATOR_EXPORT int ReadCardHash2(char* hash5, char* hash41) {
    const std::string received = BytesAt(hash5, 5) + BytesAt(hash41, 41);
    Scenario scenario = Begin("ReadCardHash2", "ReadCardHash2", &received);
    FillText(hash5, 5, TextFor(scenario, "ReadCardHash2.text1", kDefaultHash5));
    FillText(hash41, 41, TextFor(scenario, "ReadCardHash2.text2", kDefaultHash41));
    return ResultFor(scenario, "ReadCardHash2", 0);
}

// No length is passed, so the caller must supply 20 bytes: that many are read and then
// overwritten.
SIMULATOR_EXPORT int ReadCard2(char* cardNumber) {
    const std::string received = BytesAt(cardNumber, 20);
    Scenario scenario = Begin("ReadCard2", "ReadCard2", cardNumber != nullptr ? &received : nullptr);
    FillText(cardNumber, 20, TextFor(scenario, "ReadCard2.text", kMaskedCard));
    return ResultFor(scenario, "ReadCard2", 0);
}

SIMULATOR_EXPORT int ReadBarcode(int size, char* barcode) {
    const std::string received = BytesAt(barcode, size);
    Scenario scenario = Begin("ReadBarcode", "ReadBarcode size=" + std::to_string(size),
                              barcode != nullptr ? &received : nullptr);
    const std::string bytes = TextFor(scenario, "ReadBarcode.bytes", "4600000000000");
    int count = 0;
    if (barcode != nullptr && size > 0) {
        // Unlike the text entries, this copies without padding or terminator and reports the
        // length as the result: the 13 default digits with size 8 copy 8 and return 8. A
        // "ReadBarcode.result" key replaces the returned number but not the bytes copied.
        count = static_cast<int>(std::min(bytes.size(), static_cast<std::size_t>(size)));
        std::memcpy(barcode, bytes.data(), static_cast<std::size_t>(count));
    }
    return ResultFor(scenario, "ReadBarcode", count);
}

SIMULATOR_EXPORT int GetCardTrack(CardTrackData* tracks) {
    const std::string received = BytesAt(tracks, sizeof(CardTrackData));
    Scenario scenario = Begin("GetCardTrack", "GetCardTrack", tracks != nullptr ? &received : nullptr);
    if (tracks != nullptr) {
        // Each width comes from the array itself, so the fill follows the structure if a field is
        // resized.
        FillText(tracks->text1, sizeof tracks->text1,
                 TextFor(scenario, "GetCardTrack.text1", "B4000000000000002^TEST/CARDHOLDER^30122010000000000000"));
        FillText(tracks->text2, sizeof tracks->text2,
                 TextFor(scenario, "GetCardTrack.text2", "4000000000000002=30122010000000000000"));
        FillText(tracks->text3, sizeof tracks->text3,
                 TextFor(scenario, "GetCardTrack.text3", "014000000000000000=000000000000000000000000"));
        FillText(tracks->text4, sizeof tracks->text4, TextFor(scenario, "GetCardTrack.text4", kMaskedCard));
        FillText(tracks->text5, sizeof tracks->text5, TextFor(scenario, "GetCardTrack.text5", "TEST/CARDHOLDER"));
    }
    return ResultFor(scenario, "GetCardTrack", 0);
}

SIMULATOR_EXPORT int GetEncPinBlock(PinBlockRequest* request) {
    const std::string received = BytesAt(request, sizeof(PinBlockRequest));
    Scenario scenario = Begin("GetEncPinBlock", "GetEncPinBlock", request != nullptr ? &received : nullptr);
    // Only the three answer fields are written; the rest of the request stays as the caller set
    // it.
    if (request != nullptr) {
        FillText(request->answer1, sizeof request->answer1, TextFor(scenario, "GetEncPinBlock.text1", "00"));
        FillText(request->answer2, sizeof request->answer2,
                 TextFor(scenario, "GetEncPinBlock.text2", "8A3F5C1E9B7D2046"));
        FillText(request->answer3, sizeof request->answer3,
                 TextFor(scenario, "GetEncPinBlock.text3", "FFFF0123456789E00001"));
    }
    return ResultFor(scenario, "GetEncPinBlock", 0);
}

SIMULATOR_EXPORT int SetBasketOfGoodsCB(BasketOfGoodsCallback callback) {
    Record("SetBasketOfGoodsCB");
    // Stored before the basket step, so that "basket.call=SetBasketOfGoodsCB" calls the new
    // callback. Begin would have used the previous one, which is why its steps are spelled out
    // here.
    g_basketCallback = callback;
    Scenario scenario = Scenario::Load();
    MaybeCallBasket(scenario, "SetBasketOfGoodsCB");
    MaybeFault(scenario, "SetBasketOfGoodsCB");
    MaybeThrow(scenario, "SetBasketOfGoodsCB");
    return ResultFor(scenario, "SetBasketOfGoodsCB", 0);
}

// The callers cast the bound addresses to these shapes; a drift here would be silent there.
template <typename Function>
struct EntryShape;
// Takes a caller's function pointer type apart and rebuilds it with this build's calling
// convention, so the checks below compare results and arguments in the stdcall build too.
template <typename Result, typename... Arguments>
struct EntryShape<Result (*)(Arguments...)> {
    using Type = Result(SIMULATOR_CONVENTION*)(Arguments...);
};
// A changed parameter or result on either side stops the build here. A new entry point needs its
// own line, as nothing lists them automatically.
static_assert(std::is_same_v<decltype(&ProcessOwFull), EntryShape<ProcessOwFullFunction>::Type>);
static_assert(std::is_same_v<decltype(&ProcessOw), EntryShape<ProcessOwFunction>::Type>);
static_assert(std::is_same_v<decltype(&CreateZopra), EntryShape<CreateZopraFunction>::Type>);
static_assert(std::is_same_v<decltype(&ZopraRun), EntryShape<ZopraRunFunction>::Type>);
static_assert(std::is_same_v<decltype(&DeleteZopra), EntryShape<DeleteZopraFunction>::Type>);
static_assert(std::is_same_v<decltype(&GetLumbaVersion), EntryShape<GetLumbaVersionFunction>::Type>);
static_assert(std::is_same_v<decltype(&PosInit), EntryShape<PosInitFunction>::Type>);
static_assert(std::is_same_v<decltype(&GetSerialNumber), EntryShape<GetSerialNumberFunction>::Type>);
static_assert(std::is_same_v<decltype(&GetDialogsConfig), EntryShape<GetDialogsConfigFunction>::Type>);
static_assert(std::is_same_v<decltype(&ReadCardHash), EntryShape<ReadCardHashFunction>::Type>);
static_assert(std::is_same_v<decltype(&ReadCardHash2), EntryShape<ReadCardHash2Function>::Type>);
static_assert(std::is_same_v<decltype(&ReadCard2), EntryShape<ReadCard2Function>::Type>);
static_assert(std::is_same_v<decltype(&ReadBarcode), EntryShape<ReadBarcodeFunction>::Type>);
static_assert(std::is_same_v<decltype(&GetCardTrack), EntryShape<GetCardTrackFunction>::Type>);
static_assert(std::is_same_v<decltype(&GetEncPinBlock), EntryShape<GetEncPinBlockFunction>::Type>);
static_assert(std::is_same_v<decltype(&SetBasketOfGoodsCB), EntryShape<SetBasketOfGoodsCBFunction>::Type>);
