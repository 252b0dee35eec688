#pragma once
// SQL functions and the collation that the program's statements expect of the database engine
// and SQLite lacks or does differently. Registered on every new connection:
//   upper(x), lower(x)   full Unicode case mapping ("õäöüšžąęłńóśźżå" included); SQLite's own
//                        change ASCII letters only
//   NOCASE               collation that ignores case for every Unicode letter: texts are compared
//                        by their case-folded code points ("a" < "z" < "ä"); equal when the folded
//                        texts are equal
//   x LIKE p [ESCAPE e]  % and _ wildcards, case-insensitive for every Unicode letter
//   round(x), round(x,n) the nearest integer (or n decimals), an exact half to the even neighbour
//                        on the exact binary value; SQLite's own rounds halves away from zero
//   occurs(s, x)         how many times s occurs in x, without overlaps, case-sensitive; 0 for an
//                        empty s ("occurs('K1', FORMULA) > 0")
// Each returns NULL for a NULL argument.

struct sqlite3;

// Raises EDatabaseError when the engine refuses a registration.
void RegisterSqlFunctions(sqlite3* db);
