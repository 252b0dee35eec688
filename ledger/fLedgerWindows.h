#pragma once
// The general ledger's windows as the main window's commands reach them: the registers, the
// financial years, the default accounts, the groups, the import and the journal entry editor.

// Registers the ledger's on-demand windows, its journal editor ('P') and the journal list made with
// the main window with the command dispatch (app/fMainCommands.h), replacing any registered under
// the same names. The program's start calls
// it before the main window is made; tests call it for the real windows.
void RegisterLedgerWindows();
