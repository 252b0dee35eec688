#pragma once
// Secrets that Zolbek and the mailer program must use again (SMTP and server passwords), kept
// encrypted under the installation's key file in the private folder that both programs share, and
// where that private folder moves for a program installed system-wide.

#include <QString>

// Encrypts ("E") or decrypts ("D") a stored secret with AES-256-GCM under the installation's key
// file; any other mode, and any failure, gives an empty text. The result of "E" is lower-case
// hexadecimal: a 12-byte nonce, the cipher text and the 16-byte tag. Zolbek and the mailer share the
// key file, so each reads what the other stored. There is no built-in key.
QString CryptText(const QString& mode, const QString& text, const QString& privateFolder);
// The key file in the private folder: 32 random bytes, created on first use readable and writable
// by its owner only (0600).
QString CryptKeyFilePath(const QString& privateFolder);

// Where the private folder moves for a program installed in a system-wide folder (the relocation
// of the data folders): the user's data folder dataHome followed by "Vrenk/" and the program folder's
// path below /usr or /opt; empty for a program that lies elsewhere.
QString RelocatedPrivateFolder(const QString& programFolder, const QString& dataHome);
