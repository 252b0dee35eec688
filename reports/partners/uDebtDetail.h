#pragma once
// What the debt detail windows compute beside the open items: the default text of the balance
// notification letter from the company's settings, the order of the letters' rows and the document
// number as the customer list prints it.

#include "reports/partners/uOpenItems.h"

#include <QString>
#include <functional>
#include <vector>

// A company setting by name; empty (or "0") when missing.
using TSettingReader = std::function<QString(const QString& name)>;
// A fixed text in the user's language.
using TTextTranslator = std::function<QString(const QString& text)>;

// The letter's default free text: the request to report a difference, the company's contact line
// (phones, fax, e-mail, address, each only when set) and the thanks with a signature line.
QString BalanceNotificationDefaultText(const TSettingReader& setting, const TTextTranslator& translate);

// The company's address as one line: address, address 2, post code and city, country; missing
// settings leave their separators.
QString CompanyAddressLine(const TSettingReader& setting);

// The rows of the letters: one letter per partner (by id, so two partners of one name get a letter
// each), and within it one section per currency; the open-item order kept inside a section.
std::vector<TOpenItem> LetterOrder(std::vector<TOpenItem> items);

// A customer document number as the customer list prints it: a number longer than 11 characters as
// "..." and its last 9 characters.
QString ShortDocumentNumber(const QString& nr);
