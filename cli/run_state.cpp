/*
 * Defines the run-wide values with the defaults that hold for absent switches.
 */
#include "cli/run_state.h"

bool DebugMode = false;
ServiceQueryKind ServiceQuery = ServiceQueryKind::None;
std::string GoodsFilePath;
char PinKey[kPinKeyMaxLength + 1] = {};
char PinMasterKey = '\0';

char MessageText[kMessageTextSize] = {};
