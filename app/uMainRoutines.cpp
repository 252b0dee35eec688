/*
 * Most of these services keep no state: they open links, test and clean texts, and count table
 * rows. A page link runs from a configuration key through SystemText to IsWebAddressSet; an
 * address that passes goes to the desktop with the schemes allowed for it, and otherwise the
 * message window speaks. UrlEncode combines the Windows-1252 table with the test for characters
 * that may stay, and the transaction file name builds on CleanFileName. Row counting borrows the
 * caller's query and rewrites its SQL at each step. The panel colours are the one piece of shared,
 * changeable state.
 */
#include "app/uMainRoutines.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

namespace {
// One list serves both the test in IsWebAddressSet and the limit given to OpenWithDesktop, so the
// two cannot drift apart.
const QStringList WebSchemes = {QStringLiteral("http"), QStringLiteral("https")};

// The publisher's pages are the installation's to set; one it has not set opens nothing.
void OpenWebPage(const QString& address, const char* notSetUp)
{
    if (!IsWebAddressSet(address)) {
        ShowInMessageWindow(TranslateMain(QLatin1String(notSetUp)));
        return;
    }
    OpenWithDesktop(address, WebSchemes);
}

// Windows-1252 bytes 0x80 to 0x9F that stand for characters beyond Latin-1.
struct TCp1252Extra {
    char32_t Code;
    unsigned char Byte;
};
// The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no entry, since Windows-1252 assigns them no
// character.
constexpr TCp1252Extra Cp1252Extras[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};

unsigned char Cp1252Byte(char32_t c)
{
    // Below 0x100 the code is the byte itself: Õ is U+00D5 and gives 0xD5. Higher codes need the
    // table, where the euro sign 0x20AC gives 0x80.
    if (c < 0x100)
        return static_cast<unsigned char>(c);
    for (const TCp1252Extra& e : Cp1252Extras)
        if (e.Code == c)
            return e.Byte;
    return '?';
}

bool IsUrlSafe(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
           QByteArrayView("!$'()*-./@_").contains(char(b));
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}
} // namespace

QString TranslatedText(const QString& text, const QString& formName)
{
    return Data ? Data->TranslateText(text, formName) : text;
}

// While no data module exists the key itself comes back. "URL_WWW_HELP" has no scheme, so
// IsWebAddressSet then answers false and the page counts as not set up.
QString SystemText(const QString& key)
{
    return TranslatedText(key, QStringLiteral("#SYSTEM#"));
}

QString HelpTopicAddress(const QString& topic)
{
    return (SystemText(QStringLiteral("URL_WWW_HELP")) + QLatin1Char('/') + topic + QStringLiteral(".htm"))
        .trimmed();
}

bool IsWebAddressSet(const QString& address)
{
    // Strict parsing makes an address with characters not allowed in a URL invalid instead of
    // repairing it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && WebSchemes.contains(url.scheme(), Qt::CaseInsensitive) && !url.host().isEmpty();
}

void ShowHelpTopic(const QString& topic)
{
    const char* const notSetUp = "Help is not set up in this installation";
    if (!IsWebAddressSet(SystemText(QStringLiteral("URL_WWW_HELP"))))
        return ShowInMessageWindow(TranslateMain(QLatin1String(notSetUp)));
    OpenWebPage(HelpTopicAddress(topic), notSetUp);
}

void OpenRequestSupportPage()
{
    OpenWebPage(SystemText(QStringLiteral("URL_REQUEST_SUPPORT")),
                "The support page is not set up in this installation");
}

void OpenProductHomePage()
{
    OpenWebPage(SystemText(QStringLiteral("URL_PRODUCT_HOMEPAGE")),
                "The home page is not set up in this installation");
}

void OpenMailLink(const QString& email)
{
    // "mailto:" takes the address directly; with "//" before it mail programs read a wrong one.
    OpenWithDesktop(QStringLiteral("mailto:") + email.trimmed(), {QStringLiteral("mailto")});
}

void OpenCallLink(const QString& phone)
{
    OpenWithDesktop(QStringLiteral("callto://") + phone.trimmed(), {QStringLiteral("callto")});
}

QString FindCalculatorProgram()
{
    // The order is the preference: the first program found wins, and its full path is returned.
    for (const char* name :
         {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "qalculate-qt", "xcalc"})
        if (const QString path = QStandardPaths::findExecutable(QLatin1String(name)); !path.isEmpty())
            return path;
    return {};
}

QString UrlEncode(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QString result;
    // Enough for the worst case, three characters for each one of the text.
    result.reserve(text.size() * 3);
    for (const char32_t c : text.toUcs4()) {
        // A character without a byte arrives here as "?", which is not among those that stay, so
        // it is written as "%3f". A blank becomes "%20".
        const unsigned char b = Cp1252Byte(c);
        if (IsUrlSafe(b)) {
            result += QLatin1Char(char(b));
        } else {
            result += QLatin1Char('%');
            result += QLatin1Char(hex[b >> 4]);
            result += QLatin1Char(hex[b & 0x0F]);
        }
    }
    return result;
}

QString MakeFileStamp()
{
    return FormatDateTime(QStringLiteral("yymmddhhnnsszzz"), Now()) +
           QString::number(QRandomGenerator::global()->bounded(9));
}

// The calendar years are compared, not the length of the period: July 2013 to June 2014 gives
// "2013/14", and a year ending in 2000 gives "1999/00".
QString FormatYearSpan(TDateTime periodStart, TDateTime periodEnd)
{
    QString result = FormatDateTime(QStringLiteral("yyyy"), periodStart);
    if (YearOf(periodEnd) != YearOf(periodStart))
        result += QLatin1Char('/') + FormatDateTime(QStringLiteral("yy"), periodEnd);
    return result;
}

bool MatchesCodeToken(const QString& code, const QString& text)
{
    if (code.isEmpty() || text.isEmpty() || text.size() < code.size())
        return false;
    if (code.compare(text, Qt::CaseInsensitive) == 0)
        return true;
    // Every occurrence is tried, since an early one may be followed by the wrong character: code
    // "12" in "1234-12" fails at 0 (a "3" follows) and matches at 5, at the end. Stepping by one
    // also finds overlapping occurrences. What stands before the code is not tested.
    for (qsizetype at = text.indexOf(code, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(code, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + code.size();
        if (after == text.size() || QStringView(u"-+#").contains(text.at(after)))
            return true;
    }
    return false;
}

bool IsSoleProprietorName(const QString& companyName)
{
    const QString word = QStringLiteral("FIE");
    // Both neighbours must be something other than a letter, digit or underscore. "Fiesta FIE"
    // fails at 0, where "s" follows, and passes at 7, between a blank and the end.
    for (qsizetype at = companyName.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = companyName.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + word.size();
        const bool startsWord = at == 0 || !IsWordChar(companyName.at(at - 1));
        const bool endsWord = after == companyName.size() || !IsWordChar(companyName.at(after));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

QString QuoteSql(const QString& text)
{
    // Replacing works in place, so it is done on a copy; "d'Or" becomes "d''Or". The caller still
    // has to put the outer apostrophes around the result.
    return QString(text).replace(QLatin1Char('\''), QStringLiteral("''"));
}

QString CommaToDot(const QString& text)
{
    QString result = text;
    // Later commas stay: "1,234,5" becomes "1.234,5".
    if (const qsizetype comma = result.indexOf(QLatin1Char(',')); comma >= 0)
        result[comma] = QLatin1Char('.');
    return result.isEmpty() ? QStringLiteral("0.0") : result;
}

QString CleanFileName(const QString& text)
{
    QString result = text;
    // One character replaces one, so the length stays the same.
    for (QChar& c : result)
        if (QStringView(u"\\/:?\"<>|*&").contains(c))
            c = QLatin1Char(' ');
    return result;
}

QString CleanTransactionFileName(const QString& caption)
{
    // Separators must become blanks before the leading characters are dropped: "../x" turns into
    // ".. x", and the loop below then removes dots and blanks in whatever mixture they come,
    // leaving "x".
    QString name = CleanFileName(caption);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start).isSpace()))
        ++start;
    name = name.mid(start).trimmed();
    return name.isEmpty() ? QStringLiteral("Transaction") : name;
}

QString GetComputerNameText()
{
    return ComputerName();
}

QString GetUserNameText()
{
    const QString name = UserName();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

TTableRecordCounts CountTableRecords(TQuery& query)
{
    TTableRecordCounts counts;
    // In the order the counts are read: a failure leaves its count and every later one at -1.
    const struct {
        const char* Table;
        const char* Where;
        // The member this step fills, so one loop serves all counts. The table payments is read
        // twice, under different conditions.
        int TTableRecordCounts::*Count;
    } series[] = {{"batches", nullptr, &TTableRecordCounts::Batches},
                  {"invoices", nullptr, &TTableRecordCounts::Invoices},
                  {"bills", nullptr, &TTableRecordCounts::Bills},
                  {"payments", " where bankid > 0", &TTableRecordCounts::BankPayments},
                  {"payments", " where cashid > 0", &TTableRecordCounts::CashPayments},
                  {"entries", nullptr, &TTableRecordCounts::Entries},
                  {"articles", nullptr, &TTableRecordCounts::Items},
                  {"invoicedetails", nullptr, &TTableRecordCounts::InvoiceLines},
                  {"billdetails", nullptr, &TTableRecordCounts::BillLines},
                  {"paymentdetails", nullptr, &TTableRecordCounts::PaymentLines},
                  {"bpayments", nullptr, &TTableRecordCounts::PaymentOrders},
                  {"amortdetail", nullptr, &TTableRecordCounts::DepreciationLines},
                  {"sexpenses", nullptr, &TTableRecordCounts::CostObjectShares},
                  {"sprojects", nullptr, &TTableRecordCounts::ProjectShares},
                  {"divisions", nullptr, &TTableRecordCounts::Divisions}};
    try {
        for (const auto& step : series) {
            // The query still holds the previous step's result and text; both are cleared before
            // the next statement is built.
            query.Close();
            query.SQL()->Clear();
            query.SQL()->Add(QStringLiteral("select count(ID) as reccount from ") +
                             QLatin1String(step.Table));
            if (step.Where)
                query.SQL()->Add(QLatin1String(step.Where));
            query.Open();
            counts.*step.Count = query.FieldByName(QStringLiteral("reccount"))->AsInteger();
        }
    } catch (const Exception&) {
        // The information file then says which counts are unknown.
    }
    // Outside the try block, so the query is closed after a failed count too.
    query.Close();
    return counts;
}

// The object is created at the first call and lives until the program ends. All callers get the
// same one, so a change made through the reference is seen by the others.
TPanelColors& PanelColors()
{
    static TPanelColors colors;
    return colors;
}

QString FilePathInFolder(const QString& folder, const QString& fileName)
{
    // The folder may come with a closing slash (the desktop folder does), so both sides are compared
    // cleaned: only a name that leaves the folder is refused.
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(fileName));
    // Names with a separator are refused outright, and the comparison of parent folders catches
    // the rest: ".." in "/home/u/Desktop" cleans to "/home/u", whose parent is "/home", not the
    // folder.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        QFileInfo(path).absolutePath() != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        throw EInOutError(QStringLiteral("The file name leaves the desktop folder: ") + fileName);
    return path;
}
