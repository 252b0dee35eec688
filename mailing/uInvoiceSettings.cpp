/*
 * Converts the invoice settings between their stored texts and the typed fields a window edits,
 * and does the file, logo, mail server and ini work that goes with them. Stored texts become a
 * TInvoiceSettings in InvoiceSettingsFromStored and texts again in InvoiceSettingValues.
 * SaveInvoiceSettings sends the old values through that same round trip to get its baseline, so
 * the two conversions must stay in step with each other and with the key list. A mail server edit
 * runs through SmtpServerEditOf, AcceptSmtpServerEdit and ApplySmtpServerEdit in that order, the
 * port found by the second being handed to the third.
 */
#include "mailing/uInvoiceSettings.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceMailing.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

const QString InvoiceSettingsOptionsSection = QStringLiteral("fParams2Window");
const QString InvoiceSettingsLastServerKey = QStringLiteral("lblLastServerID_Caption");
// Inclusive bound of both field rules: 100000000 itself passes, 100000001 turns into "0".
constexpr double InvoiceSettingsFieldMax = 100000000;

// The reader compares with "X" alone, so "-" and a missing value both load as unchecked.
QString InvoiceSettingsCheck(bool on)
{
    return on ? QStringLiteral("X") : QStringLiteral("-");
}

// Only an empty text is replaced; one made of blanks is passed on as it is.
QString InvoiceSettingsZeroIfEmpty(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("0") : value;
}

// A number typed under either decimal separator.
bool InvoiceSettingsNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // "2,5" reads as 2.5, but a text with both separators fails: "1,234.5" becomes "1.234.5",
    // which is no number.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

const QStringList& InvoiceSettingsKeys()
{
    // `default-arvecolor2` is edited by no field of TInvoiceSettings: InvoiceSettingValues derives
    // it from the main colour. A new key needs a place here and in both conversions, otherwise it
    // is loaded or written on one side only.
    static const QStringList keys{QStringLiteral("default-recieved"),
                                  QStringLiteral("default-invoicerefnr"),
                                  QStringLiteral("default-round"),
                                  QStringLiteral("default-fine"),
                                  QStringLiteral("default-deadline"),
                                  QStringLiteral("company-invoiceuser"),
                                  QStringLiteral("company-invoiceuser_email"),
                                  QStringLiteral("company-invoice_ccemail"),
                                  QStringLiteral("invoice-logo-alignment"),
                                  QStringLiteral("fi-Huomautusaika"),
                                  QStringLiteral("default-arvekuju"),
                                  QStringLiteral("default-arvecolor1"),
                                  QStringLiteral("default-arvecolor2"),
                                  QStringLiteral("invoice-nr")};
    return keys;
}

TParamsValues LoadInvoiceSettingValues(TDatabase& database)
{
    TParamsValues values;
    for (const QString& key : InvoiceSettingsKeys())
        values.insert(key, GetUserSetting(database, key));
    return values;
}

TInvoiceSettings InvoiceSettingsFromStored(const TParamsValues& stored)
{
    // A key absent from the map gives an empty text, so an incomplete map is read like one with
    // empty values.
    const auto v = [&stored](const char* key) { return stored.value(QLatin1String(key)); };
    TInvoiceSettings s;
    s.InvoiceNr = v("invoice-nr");
    s.RoundStep = ParseRoundingStep(v("default-round"));
    s.Fine = InvoiceSettingsZeroIfEmpty(v("default-fine"));
    s.Deadline = InvoiceSettingsZeroIfEmpty(v("default-deadline"));
    s.InvoiceUser = v("company-invoiceuser");
    s.PrintReceivedBy = v("default-recieved") == QLatin1String("X");
    s.UseReferenceNumbers = v("default-invoicerefnr") == QLatin1String("X");
    s.Huomautusaika = v("fi-Huomautusaika");
    s.Layout = InvoiceSettingsZeroIfEmpty(v("default-arvekuju"));
    bool ok = false;
    const int alignment = v("invoice-logo-alignment").trimmed().toInt(&ok);
    // "2" is kept, while "0", "4", "abc" and an empty text all give 1, so LogoAlignment stays
    // within 1 to 3.
    s.LogoAlignment = ok && alignment >= 1 && alignment <= 3 ? alignment : 1;
    // A text that is no whole number gives 0. The palette has no main colour 0, so saving that
    // fallback leaves the companion key out.
    s.Color = v("default-arvecolor1").trimmed().toLongLong(&ok);
    if (!ok)
        s.Color = 0;
    s.SenderEmail = v("company-invoiceuser_email");
    s.CcEmail = v("company-invoice_ccemail");
    return s;
}

TParamsValues InvoiceSettingValues(const TInvoiceSettings& s)
{
    TParamsValues values;
    values.insert(QStringLiteral("default-recieved"), InvoiceSettingsCheck(s.PrintReceivedBy));
    values.insert(QStringLiteral("default-invoicerefnr"), InvoiceSettingsCheck(s.UseReferenceNumbers));
    // The stored spelling is lost once the step is a number, so this text can differ from the
    // stored one although nobody edited it. The baseline in SaveInvoiceSettings is built through
    // this same line for that reason.
    values.insert(QStringLiteral("default-round"), FormatFloat(QStringLiteral("#0.00"), s.RoundStep));
    values.insert(QStringLiteral("default-fine"), s.Fine);
    values.insert(QStringLiteral("default-deadline"), s.Deadline);
    values.insert(QStringLiteral("company-invoiceuser"), s.InvoiceUser);
    values.insert(QStringLiteral("company-invoiceuser_email"), s.SenderEmail);
    values.insert(QStringLiteral("company-invoice_ccemail"), s.CcEmail);
    values.insert(QStringLiteral("invoice-logo-alignment"), QString::number(s.LogoAlignment));
    values.insert(QStringLiteral("fi-Huomautusaika"), s.Huomautusaika);
    values.insert(QStringLiteral("default-arvekuju"), s.Layout);
    values.insert(QStringLiteral("default-arvecolor1"), QString::number(s.Color));
    // Colour 15918295, for example, also writes 13743257. For a colour outside the palette the key
    // is missing from the result, which is not the same as an empty value.
    const qint64 companion = InvoiceColorCompanion(s.Color);
    if (companion >= 0)
        values.insert(QStringLiteral("default-arvecolor2"), QString::number(companion));
    bool whole = false;
    // Called for its flag alone. The text itself is stored, so leading zeros survive: "0012" stays
    // "0012". A number too large for 64 bits fails here and is stored as "0".
    s.InvoiceNr.toLongLong(&whole);
    values.insert(QStringLiteral("invoice-nr"), whole ? s.InvoiceNr : QStringLiteral("0"));
    return values;
}

const std::vector<double>& InvoiceRoundingSteps()
{
    static const std::vector<double> steps{0, 0.05, 0.1, 1.0};
    return steps;
}

const std::vector<std::pair<qint64, qint64>>& InvoiceColorPalette()
{
    // Each pair is a main colour and its companion. Main colours must stay distinct, since the
    // lookup takes the first match, and companions must not be negative, since -1 stands for
    // "none".
    static const std::vector<std::pair<qint64, qint64>> palette{
        {15918295, 13743257}, {14480088, 11260315}, {14217970, 10206929}, {14276850, 10199505},
        {16113653, 14595808}, {15395562, 14540253}, {15925189, 10396160}, {12976070, 35841},
        {12648447, 949944},   {12632319, 196764}};
    return palette;
}

qint64 InvoiceColorCompanion(qint64 color)
{
    for (const auto& [main, companion] : InvoiceColorPalette())
        if (main == color)
            return companion;
    return -1;
}

QString SanitizeWholeNumberField(const QString& text)
{
    QString t = text;
    // A leading apostrophe does no harm: "'123" becomes " 123", which is accepted and returned
    // with its blank. One between digits does: "1'000" becomes "1 000", which is no number and
    // gives "0".
    t.replace(QLatin1Char('\''), QLatin1Char(' '));
    bool ok = false;
    const qlonglong value = t.trimmed().toLongLong(&ok);
    if (!ok || value > InvoiceSettingsFieldMax)
        return QStringLiteral("0");
    return t;
}

QString SanitizeDecimalField(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1Char(' '));
    double value = 0;
    if (!InvoiceSettingsNumber(t, value) || value > InvoiceSettingsFieldMax)
        return QStringLiteral("0");
    // Six decimals are kept: 1.23456789 is scaled to 1234567.89, rounded to 1234568 and divided
    // back to 1.234568.
    const double rounded = std::round(value * 1000000) / 1000000;
    // A value that rounding does not change returns the text as typed, so "1,50" keeps its comma
    // and its last zero. The test for zero drops a negative sign: -0.0000001 rounds to -0.0 and is
    // written as plain zero.
    return rounded == value ? t : FloatToStr(rounded == 0 ? 0.0 : rounded);
}

// Tests only that the text parses: unlike SanitizeDecimalField it sets no upper bound and changes
// nothing.
bool IsNumericFieldText(const QString& text)
{
    double value = 0;
    return InvoiceSettingsNumber(text, value);
}

QString CheckInvoiceSettingValues(const TParamsValues& values)
{
    // Stops at the first value that does not fit, so one refusal is reported even when several are
    // too long.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString refusal = CheckColumnText("USERSETTINGS", "VALUE", it.key(), it.value());
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

// `stored` must be the map the window was filled from, because the baseline is rebuilt from it.
// `values` is expected in the form InvoiceSettingValues gives; any other spelling of the same
// setting would count as an edit.
TParamsSaveResult SaveInvoiceSettings(TDatabase& database, const TParamsValues& stored,
                                      const TParamsValues& values)
{
    // Checked before the save starts, so a value that is too long raises with the database
    // untouched.
    const QString refusal = CheckInvoiceSettingValues(values);
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    // What the window showed: the stored values as the window writes them back, so that a key the
    // user left alone (a missing value shown as "0", the rounding as "#0.00") is not written.
    const TParamsValues shown = InvoiceSettingValues(InvoiceSettingsFromStored(stored));
    return SaveParams(database, InvoiceSettingsKeys(), stored, shown, values);
}

std::vector<TInvoiceLayoutItem> InvoiceLayoutItems(const std::vector<std::pair<int, QString>>& standard,
                                                   const QString& companyFolder)
{
    std::vector<TInvoiceLayoutItem> items;
    for (const auto& [id, name] : standard)
        items.push_back({id, true, name});
    const QDir folder(companyFolder);
    // The test for an empty name is needed because QDir takes an empty path as the current
    // directory, whose files would then be listed as the company's.
    if (companyFolder.isEmpty() || !folder.exists())
        return items;
    // The name filter ignores case unless QDir is told otherwise, so "A.RTM" is listed as well.
    const QStringList files =
        folder.entryList({QStringLiteral("*.rtm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    int position = 0;
    for (const QString& file : files)
        items.push_back({500 + position++, false, file});
    return items;
}

int FindStoredLayout(const std::vector<TInvoiceLayoutItem>& items, const QString& stored)
{
    bool whole = false;
    const int value = stored.trimmed().toInt(&whole);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A custom layout called "12" is stored as "12.rtm", which does not parse as a number and
        // so cannot be mistaken for standard layout 12.
        if (whole ? items[i].Value == value : items[i].Text.compare(stored, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString LayoutSettingValue(const TInvoiceLayoutItem& item)
{
    // A custom item's Value is just its place in the list at that moment: with "a.rtm" and "c.rtm"
    // the latter is 501, and adding "b.rtm" makes it 502. The file name is what stays valid
    // between sessions.
    return item.Standard ? QString::number(item.Value) : item.Text;
}

bool InvoiceLayoutCommandsAllowed(const QString& databaseHost, const QString& companyFolder)
{
    // The folder is not looked at in this case. Any other host, an empty one included, is judged
    // by the folder alone.
    if (databaseHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QFileInfo folder(companyFolder);
    return !companyFolder.isEmpty() && folder.isDir() && folder.isWritable();
}

QString CheckLayoutName(const QString& typed)
{
    static const QString forbidden = QStringLiteral("\"*+./:;<=>?\\|");
    // Looks through the text before trimming. With separators and dots refused, a name can neither
    // point outside the company folder nor bring its own extension; CreateLayoutFile adds ".rtm".
    for (const QChar c : typed)
        if (forbidden.contains(c))
            return {};
    const QString name = typed.trimmed();
    // Control characters would make a file name no one can type; the layer refuses them too.
    for (const QChar c : name)
        if (c.unicode() < 0x20)
            return {};
    // The length is taken after trimming, so blanks around a name of 25 characters do not count
    // against it.
    if (name.isEmpty() || name.size() > LayoutNameMax)
        return {};
    return name;
}

// Expects a name that CheckLayoutName has accepted; it is joined to the folder here without
// another check.
QString CreateLayoutFile(const QString& templatePath, const QString& companyFolder, const QString& name)
{
    const QString target = QDir(companyFolder).filePath(name + QStringLiteral(".rtm"));
    // Comes before the template test, so a taken name raises even when the template is missing.
    if (QFileInfo::exists(target))
        throw EInOutError(QLatin1String(LayoutExistsText));
    if (!QFileInfo::exists(templatePath))
        return {};
    // QFile::copy does not overwrite, so a target created by someone else since the test above
    // ends in this error and keeps its content.
    if (!QFile::copy(templatePath, target))
        throw EInOutError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(templatePath, target));
    // The copy takes over the template's permissions; a read-only template would otherwise give a
    // layout its owner cannot edit.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return target;
}

const QStringList& InvoiceLogoFileNames()
{
    static const QStringList names{QStringLiteral("ilogo.jpg"), QStringLiteral("ilogo.bmp"),
                                   QStringLiteral("ilogo.png")};
    return names;
}

QStringList RemoveInvoiceLogo(const QString& companyFolder, const TLogoRemoval& how)
{
    // A file in use can be removed here and there is no read-only attribute to clear: what stops a
    // removal is the folder's rights, or a network share whose server holds the file open for a
    // moment, so a pause and another try are what helps.
    std::function<bool(const QString&)> remove = how.Remove;
    if (!remove)
        remove = [](const QString& path) { return QFile::remove(path); };
    std::function<void(int)> pause = how.Pause;
    if (!pause)
        pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    QStringList left;
    // An empty path would mean the current directory, and logo files lying there would be deleted.
    if (companyFolder.isEmpty())
        return left;
    for (const QString& name : InvoiceLogoFileNames()) {
        const QString path = QDir(companyFolder).filePath(name);
        // The file is looked for before each try, so a missing one costs nothing and the loop ends
        // once it is gone. A file that stays costs 500 + 1000 + 1500 + 2000 = 5000 ms, so three of
        // them hold the calling thread for about 15 seconds.
        for (int attempt = 1; attempt <= 4 && QFileInfo::exists(path); ++attempt)
            if (!remove(path))
                pause(500 * attempt);
        // Whether the file is still there decides, not what the remover answered.
        if (QFileInfo::exists(path))
            left << path;
    }
    return left;
}

TSmtpServerEdit SmtpServerEditOf(const TSmtpServerRow& row, const QString& privateFolder)
{
    // PasswordChanged stays false here, which lets an edit that never touches the password keep
    // the stored one.
    TSmtpServerEdit edit;
    edit.Description = row.Description;
    edit.Address = row.Address;
    edit.Port = QString::number(row.Port);
    edit.Username = row.Username;
    edit.Password =
        row.Passwd.isEmpty() ? QString() : CryptText(QStringLiteral("D"), row.Passwd, privateFolder);
    edit.NeedsAuth = row.NeedsAuth >= 1;
    edit.Security = row.Security;
    edit.SPType = row.SPType;
    return edit;
}

bool AcceptSmtpServerEdit(TSmtpServerEdit& edit, int& port)
{
    bool ok = false;
    const int typed = edit.Port.trimmed().toInt(&ok);
    // "587" and " 465 " are taken as typed; "70000" and "-1" fall back to 25 like an empty field.
    port = ok && typed > 0 && typed <= 65535 ? typed : 25;
    // An emptied field counts as a change, so that ApplySmtpServerEdit removes the stored password
    // instead of keeping it.
    if (edit.Password.trimmed().isEmpty())
        edit.PasswordChanged = true;
    return !edit.Address.trimmed().isEmpty();
}

void ApplySmtpServerEdit(TSmtpServerRow& row, const TSmtpServerEdit& edit, int port, bool adding,
                         const QString& privateFolder)
{
    row.Description = edit.Description.trimmed().left(32);
    row.Address = edit.Address.trimmed();
    row.Username = edit.Username.trimmed();
    row.Port = port;
    row.SPType = edit.SPType;
    row.Security = edit.Security;
    row.NeedsAuth = edit.NeedsAuth ? 1 : 0;
    // For an untouched password the enciphered text in the row stays exactly as it was.
    if (adding || edit.PasswordChanged) {
        const QString password = edit.Password.trimmed();
        row.Passwd = password.isEmpty() ? QString() : CryptText(QStringLiteral("E"), password, privateFolder);
        // An empty result for a password that is not empty is treated as a failure, since storing
        // it would look like "no password". The row already carries the other new fields by now,
        // so a caller that catches this must not store it.
        if (!password.isEmpty() && row.Passwd.isEmpty())
            throw EInOutError(QStringLiteral("The password could not be stored"));
    }
    if (adding || row.Priority == 0)
        row.Priority = 9999;
}

int NextSmtpServerAutoId(const std::vector<TSmtpServerRow>& rows)
{
    // Starting from 0 gives an empty list the id 1, and rows 3 and 7 give 8; gaps are not filled.
    // This also keeps 0 free, which SendScanServers reads as "exclude none".
    int highest = 0;
    for (const TSmtpServerRow& row : rows)
        highest = std::max(highest, row.AutoID);
    return highest + 1;
}

TInvoiceSettingsOptions ReadInvoiceSettingsOptions(const QString& iniPath)
{
    TIniFile ini(iniPath);
    TInvoiceSettingsOptions options;
    bool ok = false;
    options.LastServerId =
        ini.ReadString(InvoiceSettingsOptionsSection, InvoiceSettingsLastServerKey, QStringLiteral("0"))
            .toInt(&ok);
    if (!ok)
        options.LastServerId = 0;
    // A missing entry counts as off, and only "True", in any case, turns a flag on.
    const auto flag = [&ini](const char* key) {
        return ini.ReadString(InvoiceSettingsOptionsSection, QLatin1String(key), QStringLiteral("False"))
                   .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    };
    options.UseExternalEmailClient = flag("chkUseExternalEmailClient_Checked");
    options.UseReferenceNumbers = flag("chkUseReferenceNumbers_Checked");
    return options;
}

// UseReferenceNumbers here is the ini file's own flag. The field of the same name in
// TInvoiceSettings is stored under `default-invoicerefnr`, and neither is copied to the other
// here.
void WriteInvoiceSettingsOptions(const QString& iniPath, const TInvoiceSettingsOptions& options)
{
    TIniFile ini(iniPath);
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    ini.WriteString(InvoiceSettingsOptionsSection, InvoiceSettingsLastServerKey,
                    QString::number(options.LastServerId));
    ini.WriteString(InvoiceSettingsOptionsSection, QStringLiteral("chkUseExternalEmailClient_Checked"),
                    flag(options.UseExternalEmailClient));
    ini.WriteString(InvoiceSettingsOptionsSection, QStringLiteral("chkUseReferenceNumbers_Checked"),
                    flag(options.UseReferenceNumbers));
}

void WriteLastSmtpServerId(const QString& iniPath, int autoId)
{
    // Writes one key only, so the two check box flags in the same section keep their values.
    TIniFile(iniPath).WriteString(InvoiceSettingsOptionsSection, InvoiceSettingsLastServerKey,
                                  QString::number(autoId));
}
