#pragma once
// User passwords are never stored in clear: a stored password is a salted PBKDF2-SHA256 hash
// ("pbkdf2-sha256$iterations$salt$hash", salt and hash in base64). An empty password stays empty,
// because an empty stored value means that no password is asked at login.

#include <QString>

// The stored form of a clear-text password; empty for an empty password.
QString HashPassword(const QString& clear);

// Whether the clear text matches the stored form. An empty stored value matches only an empty
// password; a stored value that is not a hash of this kind never matches.
bool VerifyPassword(const QString& clear, const QString& stored);
