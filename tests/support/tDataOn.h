#pragma once
// A data module put on a test's own database for a while.

#include "app/uData.h"

// Points the data module at db until the object goes, then gives it its own connection back,
// however the test ends: a failed set-up or assertion never leaves the module to close the test's
// database, one already gone, or none, as it is destroyed.
class TDataOn {
public:
    TDataOn(TData& data, TDatabase& db) : FData(data), FOwn(data.database) { data.database = &db; }
    ~TDataOn() { FData.database = FOwn; }
    TDataOn(const TDataOn&) = delete;
    TDataOn& operator=(const TDataOn&) = delete;

private:
    TData& FData;
    TDatabase* const FOwn;
};
