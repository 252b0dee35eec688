#pragma once
// The partners' account statements' registration with the command dispatch.

void RegisterAccountStatementWindows();
