#pragma once
// Bank account and payment reference numbers: the ISO 7064 MOD 97-10 remainder, the IBAN check
// (ISO 13616, any country), the Estonian domestic account number to IBAN and back, and the 7-3-1
// check digit of Estonian and Finnish payment references.

#include <QString>

// The MOD 97 remainder (0..96) of an alphanumeric text read as a number: digits count as
// themselves, capital letters A = 10 ... Z = 35 (two digits). An empty text gives 0. Raises
// EConvertError "Modulo97PruefZiffer(<text>): invalid data" for any other character.
int Modulo97(const QString& text);

// True when the text (blanks ignored) is an IBAN: 5 to 34 characters, the first two not a digit 1-9,
// the check digits (third and fourth) not 00, 01 or 99, and the characters from the fifth on followed by the
// first four, letters as their two-digit values, leave 1 when divided by 97.
bool IsValidIban(const QString& text);

// An Estonian domestic account number (4 to 14 digits, its own 7-3-1 check digit last, the bank
// told by its first two digits and the number's length) as an IBAN; a valid IBAN unchanged; empty
// text for anything else.
QString AccountNrToIban(const QString& text);

// The domestic account part of an IBAN (what follows the country code, the check digits and two
// further characters, leading zeros dropped, inner blanks kept); any other text unchanged.
QString AccountNrFromIban(const QString& text);

// The number followed by its 7-3-1 check digit (weights 7, 3, 1 from the rightmost digit leftwards;
// the digit tops the weighted sum up to a multiple of 10). Empty text when a character is not a
// digit; "0" for an empty text.
QString AddReferenceCheckDigit(const QString& text);
