#pragma once
// The payment order editor and list.

void RegisterPaymentOrderWindows();
