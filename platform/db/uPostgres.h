#pragma once
// The database server engine behind TDatabase, on libpq. Included only by the layer's .cpp files.

#include "platform/db/uDatabase.h"
#include "platform/db/uDbEngine.h"

#include <memory>

// Connects; raises EEngineError naming the server (never the password) when it cannot.
std::unique_ptr<TDatabaseEngine> ConnectServer(const TServerLogin& login);

// The layer's SQL functions in the database of a server connection's engine (see TServerFunctions):
// their version there (0: none), the program's own, and their making in schema public at the
// program's version inside the caller's transaction.
int DatabaseFunctionsVersion(TDatabaseEngine& engine);
int ProgramFunctionsVersion();
void CreateDatabaseFunctions(TDatabaseEngine& engine);
