#pragma once
// The row write of the code registers is one of the core's routines (app/uCodeRegisters.h); this
// name stays only for the shared frames' includes until they name the core's header.
#include "app/uCodeRegisters.h"
