#pragma once
// The database server engine behind TDatabase, on libpq. Included only by the layer's .cpp files.

#include "platform/db/uDatabase.h"
#include "platform/db/uDbEngine.h"

#include <memory>

// Connects; raises EEngineError naming the server (never the password) when it cannot.
std::unique_ptr<TDatabaseEngine> ConnectServer(const TServerLogin& login);
