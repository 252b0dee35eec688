#pragma once
// The data module on a test company, as the ledger's window tests open it.

#include "tests/app/tEngineSession.h"
