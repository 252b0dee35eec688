#pragma once
// The account with which Zolbek reaches a company kept on a database server. The entry of the
// company list says where (host, address, port, database); the account's user and password are
// settings of the private folder's "zolbek.ini", one section per server, the password stored
// encrypted as the mailer's secrets are (CryptText), never in "databases.lst" and never in the clear.

#include "app/uCompanyList.h"
#include "platform/db/uDatabase.h"

// The port a server entry means when it lists none.
constexpr int DefaultServerPort = 5432;

// The login for entry: the address when one is listed, else the host; the listed port, else 5432;
// the entry's database; the account stored for that server. Raises EDatabaseError when the listed
// port is not a port number or the stored password cannot be decrypted.
TServerLogin ServerLoginOfEntry(const TCompanyEntry& entry, const QString& privateFolder);
// The same with the data module's private folder.
TServerLogin ServerLoginOfEntry(const TCompanyEntry& entry);

// Stores the account for the server of entry (an empty password removes the stored one). Raises
// EInOutError when the password cannot be encrypted: it is then not stored at all.
void StoreServerAccount(const QString& privateFolder, const TCompanyEntry& entry, const QString& user,
                        const QString& password);
