#pragma once
// The payment files' books registration: the hooks through which the folders below reach the payment
// orders' routines. The program's start and the tests' environments call it once, before the windows'
// registrations.

void RegisterBankFileBooks();
