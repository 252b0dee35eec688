#pragma once
// The database server engine behind TDatabase, on libpq. Included only by the layer's .cpp files.

#include "platform/db/uDatabase.h"
#include "platform/db/uDbEngine.h"

#include <memory>

// Connects; raises EEngineError naming the server (never the password) when it cannot.
std::unique_ptr<TDatabaseEngine> ConnectServer(const TServerLogin& login);

// The layer's SQL functions in the database of a server connection's engine (see TServerFunctions):
// whether they are there at the program's version, and their making in schema public at that
// version inside the caller's transaction.
bool HasDatabaseFunctions(TDatabaseEngine& engine);
void CreateDatabaseFunctions(TDatabaseEngine& engine);
