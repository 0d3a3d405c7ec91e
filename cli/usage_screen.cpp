/*
 * Swaps the process's console for a fresh one, writes a fixed help text there, waits for a key and
 * hands back -2. The standard streams must be attached to the new console before anything is
 * written, or the text would not reach its window.
 */
#include "cli/usage_screen.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/win32.h"

// The pieces are written with no separator, so each carries its own line breaks. The first four
// form the synopsis, the sixth to ninth explain the switches in the same groups, and the tenth
// gives examples. With fewer than ten entries the array would still compile, but a null pointer
// would reach fputs.
const char* const kUsageTexts[kUsageTextCount] = {
    "\nOstrel [/a] [/b] [/c] ",
    "[/e] ",
    "[/f] [/h] [/i] [/j] [/k] [/m] [/o] ",
    "\n[/q] [/r] [/t] [/v] [/pd]  [tD] [/g1] [/g2] [/g3] [/gb] [/gd] [/gp] [/gs]\n[/gt] ",
    "\n\n",
    "The field of structure UserAuthInt, if implemented, specified in (...)\n"
    "/a\t(amount) Operation amount without any delimiters.\n"
    "/b\t(TraceID) Invoice number/RN\n"
    "/c\t(currency) Operation currency code\n",
    "/e\t(enc_data) Encrypted card data\n",
    "/f\t(OriginalDateTime) Original date and time of operation\n"
    "/h\t(original_amount) Operation original amount without any delimiters.\n"
    "/i\t(terminalID) Terminal Identification\n"
    "/j\t(CashRecieptNumber)  Cash register receipt number\n"
    "/k\tSet pin encryption key\n"
    "/m\tSet pin master encryption key\n"
    "/o\t(operType) Operation code, as defined in ops.ini.\n",
    "/q\t(receiptNumber) Receipt number\n"
    "/r\t(rrn) Retrieval reference number\n"
    "/t\t(rfu) Track2 data or PAN\n"
    "/v\t(authCode) Authorization code\n"
    "/pd\t(PaymentsData) Various data, depends on operType\n"
    "/tD\t(pan) Primary account number\n"
    "/g1\tGet card hash (SHA)\n"
    "/g2\tGet card hash (SHA2)\n"
    "/g3\tGet PAN\n"
    "/gb\tGet barcode\n"
    "/gd\tGet dialogs configuration (return: 0 on pinpad, 1 on cash register)\n"
    "/gp\tGet encrypted pin-block\n"
    "/gs\tGet serial number\n"
    "/gt\tGet track2\n"
    "/l\t(LoyaltyCode) Loyalty code \n"
    "/apptype (Application Type) Set application type \n",
    "\nExample of usage:\n"
    "-invoke administrative menu (ops.ini code 99):\n"
    " Ostrel /o99\n\n"
    "-purchase operation (ops.ini code 1, amount 2.21, currency RUB):\n"
    " Ostrel /o1 /a221 /c643\n\n"
    "-purchase operation (PAN=4000000000000002, exp_date[yymm]=2812):\n"
    " Ostrel /o1 /a221 /c643 /tM4000000000000002=2812?\n\n"
    "-purchase operation (track2=;4000000000000002=28121010000000000000?):\n"
    " Ostrel /o1 /a221 /c643 /t;4000000000000002=28121010000000000000?\n\n"
    "-get terminal serial number (result will be written to the file output.dat):\n"
    " Ostrel /gs\n\n",
};

int OpenUsageConsole() {
    FreeConsole();
    // A process can have only one console, so this would fail while an old one was still attached.
    if (!AllocConsole()) return 0;
    platform::AttachStandardStreamsToConsole();
    return 1;
}

int ShowUsageScreen() {
    // The result is not checked: -2 comes back even when no console could be made.
    OpenUsageConsole();
    for (const char* text : kUsageTexts) std::fputs(text, stdout);
    // Flushed before the pause, or buffered text could stay unseen during the wait.
    std::fflush(stdout);
    platform::PauseConsole();
    return -2;
}
