#pragma once
// The built-in list of countries a user picks from when adding a country: the ISO 3166-1 alpha-2
// codes as the standard listed them in 2009 (with AN, without BQ, CW, SX and SS), in alphabetical
// order of their English names, plus a second VA row ("Vatican City State (Holy See)") and YU. The
// EU flag marks the 28 member states the register knows, the United Kingdom included.

#include <QString>

#include <span>

// A country as the registers and documents use it. Id: the COMBO row's Autoinc (0 in the table);
// OwnCountry: the company's own country (false in the table).
struct TISO3166Country {
    int Id = 0;
    const char* Name = "";
    const char* Code = "";
    bool EUMember = false;
    bool OwnCountry = false;
};

// The 248 rows in their order.
std::span<const TISO3166Country> ISO3166Countries();

// The index of the first row with the code (-1 when none).
int FindISO3166Country(const QString& code);
