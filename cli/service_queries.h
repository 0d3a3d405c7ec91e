// The eight service queries ("/gp", "/gb", "/gt", "/gs", "/gd", "/g1", "/g2", "/g3"),
// each answered by one entry point of the library into output.dat.
#pragma once

#include "cli/run_state.h"
#include "common/user_auth_int.h"

// 0 when the query ran, whatever its answer; -1 when PosInit refused.
int RunServiceQuery(ServiceQueryKind query, const UserAuthInt& record);
