#pragma once
// The decisions below the main window's company commands: the update notice after the stored window
// settings were read, whether the company settings must be asked for after a login, the distinct
// VAT declaration definitions, and the checks of the equalization commands.
//
// Rules: a company setting counts as given when it is not empty ("0" is given). A declaration name
// counts once, with the id of its first row in table order. The equalization commands reuse the
// cash payment window, so they refuse while that window shows another kind of payment; they need a
// cash payment, customer or vendor, and a payment type of the equalization type (CASHTYPE 4).

#include "app/uCommandChecks.h"

#include <QList>
#include <QString>

class TDatabase;

// The update label's neutral text: no update was started.
inline constexpr const char* UpdateLabelNeutral = "updateinprogress";

enum class TUpdateNotice { None, Failed, Completed };
// stored: the update label as read from the window settings; version: the running program's.
TUpdateNotice DecideUpdateNotice(const QString& stored, const QString& version);

// Whether the company's registry number or its VAT threshold setting is empty.
bool CompanySettingsIncomplete(TDatabase& database);

struct TDeclarationDefinition {
    QString Name;
    QString Id;
};
// The declaration definitions of the definition database, one per name, in table order.
QList<TDeclarationDefinition> DistinctDeclarations(TDatabase& definitions);
// The file of the definitions inside the definition folder.
inline const char* const DeclarationDefinitionsFileName = "company.db";
// Opens definitions as a private empty database with the definition file attached read-only: the
// shipped file is never written (not even switched to another journal mode, which a read-only
// program folder refuses), and its tables are reached by their plain names.
void AttachDeclarationDefinitions(TDatabase& definitions, const QString& file);

// The cash payment window's kinds: 0 cash payments, 1 customer / vendor equalizations, 2 tax
// equalizations.
// Whether the equalization of entryKind (1 or 2) may use the cash payment window as it stands; the
// refusal has no follow-up.
TCommandRefusal CheckSettlementWindow(int entryKind, bool cashWindowVisible, int cashWindowKind);
// The register checks of the equalization commands; an empty refusal opens the window.
TCommandRefusal CheckSettlementCommand(TDatabase& database, const TRightValue& right);
