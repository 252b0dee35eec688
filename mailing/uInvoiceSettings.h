#pragma once
// The company's invoice settings (USERSETTINGS): the keys the invoice settings window edits, how each
// is read and written, the field rules while typing, the colour theme's companion colours, the
// invoice layout list and the stored layout's choice, the new layout's name, the SMTP server editor's
// password rule and the window's options in "zolbek.ini".
//
// The save is the company settings' save (SaveParams): one transaction under the settings' write
// claim that writes only the keys whose value differs from what the window showed, and refuses, with
// nothing written, a key that another workstation changed meanwhile. So an `invoice-nr` advanced by
// another workstation's invoice stays unless the user typed a new one here.

#include "app/uParams.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;
struct TSmtpServerRow;

// The keys in write order.
const QStringList& InvoiceSettingsKeys();

struct TInvoiceSettings {
    QString InvoiceNr;
    double RoundStep = 0; // 0, 0.05, 0.1 or 1
    QString Fine, Deadline;
    QString InvoiceUser;
    bool PrintReceivedBy = false;
    bool UseReferenceNumbers = false;
    QString Huomautusaika;
    QString Layout;        // a standard layout's id as a number, or a custom layout's file name
    int LogoAlignment = 1; // 1 Center, 2 Left, 3 Right
    qint64 Color = 0;      // default-arvecolor1 (a Windows colour, blue in the high byte)
    QString SenderEmail, CcEmail;
};

// The stored values of every key (empty when missing).
TParamsValues LoadInvoiceSettingValues(TDatabase& database);
// The window's values from the stored ones: missing fine, payment term, layout and colour read "0";
// the check boxes are "X"; an alignment that is not 1, 2 or 3 reads as Center.
TInvoiceSettings InvoiceSettingsFromStored(const TParamsValues& stored);
// The values a save writes: the invoice number as typed when it is a whole number, else "0"; "X" or
// "-" for the check boxes; the rounding as "#0.00"; `default-arvecolor2` only for a palette colour
// (its companion), so that any other colour leaves it as it was.
TParamsValues InvoiceSettingValues(const TInvoiceSettings& settings);

// The rounding steps offered, in order: none, 0.05, 0.10, 1.00.
const std::vector<double>& InvoiceRoundingSteps();

// The ten colours of the palette and their darker companions.
const std::vector<std::pair<qint64, qint64>>& InvoiceColorPalette();
// The companion of a palette colour; -1 for any other colour.
qint64 InvoiceColorCompanion(qint64 color);

// The field rules while typing. Whole numbers (invoice number, payment term): not a whole number,
// or above 100000000, gives "0". Decimals (interest, "Huomautusaika"): not a number, or above
// 100000000, gives "0", else the value rounded to 6 decimals. In both an apostrophe becomes a blank
// first.
QString SanitizeWholeNumberField(const QString& text);
QString SanitizeDecimalField(const QString& text);
// Whether a text is a number (the checks of the interest and payment term fields at a save).
bool IsNumericFieldText(const QString& text);

// The refusal (untranslated, with its field) of a value too long for USERSETTINGS, empty when all fit.
QString CheckInvoiceSettingValues(const TParamsValues& values);
// Checks the values, then writes the changed keys (SaveParams). Raises EDatabaseError for a value
// that does not fit, the layer's error on a failed write (nothing written then).
TParamsSaveResult SaveInvoiceSettings(TDatabase& database, const TParamsValues& stored,
                                      const TParamsValues& values);

// ---- Invoice layouts ----

struct TInvoiceLayoutItem {
    int Value = 0; // the standard layout's id; 500 + position for a custom file
    bool Standard = true;
    QString Text; // the standard layout's name, or the custom file's name with ".rtm"
};
// The standard layouts (id and name, in the country's order) and then the "*.rtm" files of the
// company folder in name order (none when the folder does not exist).
std::vector<TInvoiceLayoutItem> InvoiceLayoutItems(const std::vector<std::pair<int, QString>>& standard,
                                                   const QString& companyFolder);
// The item a stored layout selects: a whole number the item with that value, any other text the first
// item with that text without regard to case; -1 when none.
int FindStoredLayout(const std::vector<TInvoiceLayoutItem>& items, const QString& stored);
// The value a save writes for an item: the id for a standard layout, the file name for a custom one.
QString LayoutSettingValue(const TInvoiceLayoutItem& item);

// Whether the layout commands may work on the company's layouts from here. Their files lie in the
// company folder, so they are managed where that folder is reached: a company whose database lies on
// this computer (a folder, or a server whose host is "localhost" in any case), or any company whose
// folder is there and writable from this workstation. A server elsewhere whose folder this
// workstation does not hold is refused: its layouts are managed on the computer that holds them.
bool InvoiceLayoutCommandsAllowed(const QString& databaseHost, const QString& companyFolder);

// A new layout's name: trimmed, not empty, at most 25 characters, and none of " * + . / : ; < = > ? \ |.
// Answers the trimmed name, or an empty text for a name that is refused.
inline constexpr int LayoutNameMax = 25;
inline const char* const LayoutNameInvalidText = "File name entered is invalid";
inline const char* const LayoutExistsText = "File already exists. Please enter some other name";
QString CheckLayoutName(const QString& typed);
// Copies the template to <companyFolder>/<name>.rtm. Answers the new file's path; raises EInOutError
// when the file exists (LayoutExistsText) or cannot be copied, and answers an empty text when the
// template is missing (nothing done).
QString CreateLayoutFile(const QString& templatePath, const QString& companyFolder, const QString& name);

// ---- The logo ----

// The logo's files in the company folder, in the order a printout looks for them.
const QStringList& InvoiceLogoFileNames();
// How the logo's files are removed; unset members remove the file and sleep.
struct TLogoRemoval {
    std::function<bool(const QString& path)> Remove;
    std::function<void(int milliseconds)> Pause;
};
// Removes the logo's files of the folder. A file that does not go at once (another program holds it,
// the folder refuses) is tried up to 4 times, with pauses of 500, 1000, 1500 and 2000 ms after the
// failed tries. Answers the files still there afterwards: empty when no logo is left.
QStringList RemoveInvoiceLogo(const QString& companyFolder, const TLogoRemoval& how = {});

// ---- The SMTP server editor ----

struct TSmtpServerEdit {
    QString Description, Address, Port, Username, Password;
    bool NeedsAuth = false;
    int Security = 0;
    int SPType = 0;
    bool PasswordChanged = false; // typed in, or left empty
};
// The editor's fields for a row (the stored password deciphered, empty when none).
TSmtpServerEdit SmtpServerEditOf(const TSmtpServerRow& row, const QString& privateFolder);
// The OK button's rule: the port from the trimmed text (25 for empty, 0 or not a number; at most
// 65535); false when the trimmed address is empty (the edit is dropped).
bool AcceptSmtpServerEdit(TSmtpServerEdit& edit, int& port);
// Applies an accepted edit to a row (adding: a new row). Texts are trimmed; the password is
// replaced (enciphered, or removed when empty) only when it was changed or the row is new; Priority
// becomes 9999 for a new row and for one whose Priority is 0.
void ApplySmtpServerEdit(TSmtpServerRow& row, const TSmtpServerEdit& edit, int port, bool adding,
                         const QString& privateFolder);
// The next AutoID: higher than every row present.
int NextSmtpServerAutoId(const std::vector<TSmtpServerRow>& rows);

// ---- Options in "zolbek.ini" [fParams2Window] ----

struct TInvoiceSettingsOptions {
    int LastServerId = 0;
    bool UseExternalEmailClient = false;
    bool UseReferenceNumbers = false;
};
TInvoiceSettingsOptions ReadInvoiceSettingsOptions(const QString& iniPath);
void WriteInvoiceSettingsOptions(const QString& iniPath, const TInvoiceSettingsOptions& options);
// The remembered server alone (the e-mail window stores it after a scan).
void WriteLastSmtpServerId(const QString& iniPath, int autoId);
