/*
 * Moves a CONTACTS row into the values the customer card edits and back, and converts the texts
 * around that card. Loading, checking and saving take the columns common to partners from shared
 * helpers and add the customer's own here; saving hands CheckCustomer to the row write as a
 * callback, so the rules sit in one place. The text conversions keep no state and answer unusable
 * text with a null, zero or empty value instead of raising. The invoice layout functions work in
 * sequence: the list is built, searched for the stored layout, perhaps extended by one item, and
 * the selected position is then turned back into text to store.
 */
#include "documents/sales/uCustomers.h"

#include "app/uCodeRegisters.h"
#include "app/uLocalization.h"
#include "app/uMainRoutines.h"
#include "documents/sales/uPartnerRows.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uTypedNumber.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace {

// Shared upper bound of the payment term and of the amounts; it fits an int, so the comparison
// with the parsed days is exact.
constexpr double CustomersNumberMax = 100000000;

// The customer's own columns after the shared ones, and the captions a size refusal names (empty: the
// column's own name).
const char* const CustomersColumns[] = {"BusinessNo",  "VATREG",   "Bank1",   "CustomerBankID", "REFERENCENR",
                                        "INVOICEFORM", "Custom15", "GROUPID", "ALETYPE",        "ALERATE"};
// Paired by index with CustomersColumns: the save loop runs over the columns and reads the caption
// at the same position, so an entry added to one array needs its partner in the other.
const char* const CustomersCaptions[] = {"Business ID",  "Tax ID", "", "", "Reference Base",
                                         "Invoice Form", "",       "", "", ""};

} // namespace

TCustomerValues LoadCustomer(TDatabase& db, int id)
{
    // The shared select list fills positions 0 to 19, so the customer's own columns start at 20. A
    // column added to the shared list or in the middle of this one shifts the indexes read below.
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT ") + PartnerRowsSelectList("CACCOUNTID", "CPPAccountID") +
            QStringLiteral(", BusinessNo, VATREG, Bank1, CustomerBankID, INVOICEFORM, REFERENCENR, "
                           "GROUPID, ALETYPE, ALERATE, Custom15 FROM CONTACTS WHERE AutoInc = ?"),
        {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(CustomerDeletedText));
    const QVariantList& r = rows.front();
    TCustomerValues v;
    v.Id = id;
    ReadPartnerRow(r, v);
    v.BusinessNo = PartnerRowsText(r[20]);
    v.VatReg = PartnerRowsText(r[21]);
    v.BankAccount = PartnerRowsText(r[22]);
    v.CustomerBankId = r[23].toInt();
    v.InvoiceForm = PartnerRowsText(r[24]);
    v.ReferenceNr = PartnerRowsText(r[25]);
    v.GroupId = PartnerRowsInteger(r[26]);
    v.DiscountType = r[27].toInt();
    v.DiscountRate = r[28].toDouble();
    // A text flag: exactly "X" switches it on, while null or any other text reads as false.
    v.ShowDebt = r[29].toString() == QLatin1String("X");
    return v;
}

TCustomerRefusal CheckCustomer(TDatabase& db, const TCustomerValues& v)
{
    static const TPartnerCheckTexts texts{CustomerAccountMissingText,  CustomerPrepaymentMissingText,
                                          CustomerCurrencyMissingText, CustomerCountryMissingText,
                                          CustomerCodeEmptyText,       CustomerNameEmptyText};
    // The shared checks need only the values, so they run before the query for duplicates. Just
    // the code and name refusals point to a field; a missing account, currency or country leaves
    // the field at None.
    const TPartnerCheck first = FirstPartnerRefusal(v);
    if (first != TPartnerCheck::None)
        return {PartnerCheckText(first, texts), first == TPartnerCheck::Code   ? TCustomerField::Code
                                                : first == TPartnerCheck::Name ? TCustomerField::Name
                                                                               : TCustomerField::None};
    // The row's own Id is passed along so that a customer saved unchanged is not taken for its own
    // duplicate. The answer does not tell code from name, so the field is Name in both cases.
    if (PartnerCodeOrNameTaken(db, 0, v.Id, v.Code, v.Name))
        return {QLatin1String(CustomerTakenText), TCustomerField::Name};
    return {};
}

int SaveCustomer(TDatabase& db, const TCustomerValues& v)
{
    TCodeRowWrite row{"CONTACTS", "AutoInc", v.Id, {}, {}, CustomerDeletedText};
    row.Columns = PartnerRowsWriteColumns("CACCOUNTID", "CPPAccountID");
    row.Captions = PartnerRowsWriteCaptions();
    for (std::size_t i = 0; i < std::size(CustomersColumns); ++i) {
        row.Columns << QLatin1String(CustomersColumns[i]);
        row.Captions << QLatin1String(CustomersCaptions[i]);
    }
    row.Values = PartnerWriteValues(0, v);
    // Values meet their columns by position: the shared ones first, then these ten in the order of
    // CustomersColumns. That order differs from the select in LoadCustomer, so the two lists
    // cannot be copied from each other.
    row.Values << v.BusinessNo << v.VatReg << v.BankAccount.trimmed() << v.CustomerBankId << v.ReferenceNr
               << v.InvoiceForm << (v.ShowDebt ? QStringLiteral("X") : QString()) << v.GroupId
               << v.DiscountType << (v.DiscountType == 0 ? 0.0 : v.DiscountRate);
    return WriteCodeRow(db, row, [&] { return CheckCustomer(db, v).Text; });
}

TDeleteResult DeleteCustomer(TDatabase& db, int id, const std::function<bool()>& confirm)
{
    if (id == NoPartnerId)
        return {};
    return DeleteCodeListRecord(db, QLatin1String(CodeList::Customers), id, {}, confirm);
}

QVariant PaymentTermOfText(const QString& text)
{
    int days = 0;
    // "30" gives 30 and "0" gives a real 0, which stays distinct from the null of an empty field;
    // "-1" gives null.
    if (!TryStrToInt(text.trimmed(), days) || days < 0 || days > CustomersNumberMax)
        return {};
    return days;
}

QVariant AmountOfText(const QString& text)
{
    double value = 0;
    if (!TryReadTypedNumber(text, value) || value > CustomersNumberMax)
        return {};
    return value;
}

double DiscountRateOfText(const QString& text)
{
    double value = 0;
    // Unusable input ends as no discount rather than as a refusal: a typed 150 becomes 0, while
    // 12.3456 passes and is rounded to 12.346.
    if (!TryReadTypedNumber(text, value) || value > 100 || value < 0)
        value = 0;
    return RoundMoney(value, 0.001);
}

QString DiscountTypeText(const QVariant& type)
{
    // A type outside 0 to 2 falls back to the first text, so a stray stored number cannot index
    // past the array.
    const int t = type.isNull() ? 0 : type.toInt();
    return QLatin1String(t >= 0 && t <= 2 ? DiscountTypeTexts[t] : DiscountTypeTexts[0]);
}

QList<TInvoiceFormItem> InvoiceFormItems(const QString& generalText,
                                         const std::vector<TStandardInvoiceFormData>& standard,
                                         const QString& countryCode, const QString& companyFolder)
{
    // The general form has to stay at position 0: SelectInvoiceForm returns 0 for an empty stored
    // text, and InvoiceFormToStore gives an empty text for position 0.
    QList<TInvoiceFormItem> items{{GeneralInvoiceFormValue, generalText, 0}};
    for (const TStandardInvoiceFormData& form : standard)
        if (form.Country == countryCode)
            items.append({form.Id, form.Name, 1});
    const QDir folder(companyFolder);
    if (!companyFolder.isEmpty() && folder.exists()) {
        // Files are sorted by name, so a file's value depends on its neighbours: with a.rtm and
        // b.rtm the second is 501, and it becomes 502 once another file sorts before it.
        // InvoiceFormToStore therefore keeps a file's name, not its value.
        const QStringList files = folder.entryList({QStringLiteral("*.rtm")}, QDir::Files, QDir::Name);
        for (int i = 0; i < files.size(); ++i)
            items.append({500 + i, files[i], 0});
    }
    return items;
}

int SelectInvoiceForm(QList<TInvoiceFormItem>& items, const QString& stored, bool& missing)
{
    missing = false;
    if (items.isEmpty())
        return -1;
    if (stored.isEmpty())
        return 0;
    bool whole = false;
    // A stored number is looked up by value only and is not added when absent: if no item has the
    // value 12, "12" gives -1 and the list stays as it was.
    const int number = stored.toInt(&whole);
    if (whole) {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].Value == number)
                return i;
        return -1;
    }
    for (int i = 0; i < items.size(); ++i)
        if (items[i].Text.compare(stored, Qt::CaseInsensitive) == 0)
            return i;
    // The added item has Kind 0, so InvoiceFormToStore gives its text back and a save keeps a
    // layout whose file is not in the folder.
    items.append({MissingInvoiceFormValue, stored, 0});
    missing = true;
    return int(items.size()) - 1;
}

QString InvoiceFormToStore(const QList<TInvoiceFormItem>& items, int selected)
{
    if (selected <= 0 || selected >= items.size())
        return {};
    const TInvoiceFormItem& item = items[selected];
    return item.Kind == 1 ? QString::number(item.Value) : item.Text;
}

QString StripLegalForm(const QString& name)
{
    static const char* const words[] = {"FIE", "OÜ", "AS", "MTÜ", "OY", "TMI", "T:MI", "AY"};
    // Words are tried in list order, not by their place in the name: "AS Kask OÜ" matches OÜ first
    // and becomes "AS Kask ", with AS kept.
    for (const char* word : words) {
        const QString w = QString::fromUtf8(word);
        const QString pattern =
            QStringLiteral("(?<![\\w:])") + QRegularExpression::escape(w) + QStringLiteral("(?![\\w:])");
        // The look-arounds count letters, digits, underscore and colon as parts of a word. The
        // Unicode option brings in letters such as Õ; without it AS would be found inside "ÕAS".
        const QRegularExpression any(pattern, QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::UseUnicodePropertiesOption);
        if (!any.match(name).hasMatch())
            continue;
        QString out = name;
        // This second expression minds letter case: "Kask oü" was matched above and ends the
        // search, yet the name comes back unchanged.
        out.replace(QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption), QString());
        return out;
    }
    return name;
}

namespace {

bool CustomersWebAddress(const QString& text)
{
    // Strict parsing rejects malformed text that the tolerant mode would try to repair.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

QString CreditInfoTemplateOfAnswer(const QByteArray& answer)
{
    const QString text = QString::fromUtf8(answer);
    const qsizetype start = text.indexOf(QLatin1String("<url>"));
    const qsizetype end = text.indexOf(QLatin1String("</url>"));
    // 5 is the length of "<url>". The second test covers a missing closing tag (-1) as well as one
    // standing before the opening tag; "<url>abc</url>" has start 0 and end 8 and yields the 3
    // characters from position 5.
    if (start < 0 || end < start + 5)
        return {};
    return text.mid(start + 5, end - start - 5).trimmed();
}

QString CreditInfoFetchAddress(const QString& mainUrl, const QString& fileName)
{
    QString address = mainUrl.trimmed() + fileName.trimmed();
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        address = QStringLiteral("https://") + address.mid(7);
    if (!address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || !CustomersWebAddress(address))
        return {};
    return address;
}

QString CreditInfoPage(const QString& pageTemplate, const QString& name)
{
    QString page = pageTemplate;
    page.replace(QLatin1String("#QUERY#"), UrlEncode(StripLegalForm(name.trimmed())));
    // The check follows the replacement, so it judges the finished address with the name in it.
    return CustomersWebAddress(page) ? page : QString();
}

QString MailLink(const QString& email)
{
    const QString address = email.trimmed();
    return address.isEmpty() ? QString() : QStringLiteral("mailto:") + address;
}

QString WebSiteLink(const QString& homepage)
{
    const QString text = homepage.trimmed();
    if (text.isEmpty())
        return {};
    // The prefix is added before the check because an address without a scheme would fail it.
    const QString link = text.startsWith(QLatin1String("http")) ? text : QStringLiteral("http://") + text;
    return CustomersWebAddress(link) ? link : QString();
}

QString PhoneLink(const QString& phone, const QString& languageTable)
{
    QString number = phone;
    // Blanks are the only separators taken out; a dash or bracket fails the pattern and gives no
    // link.
    number.remove(QLatin1Char(' '));
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9]+$"));
    if (number.isEmpty() || !dialable.match(number).hasMatch())
        return {};
    // With the Eesti table "512 345" becomes "callto:+372512345"; the second test keeps the prefix
    // from being added twice.
    if (languageTable.compare(QLatin1String("Eesti"), Qt::CaseInsensitive) == 0 &&
        !number.startsWith(QLatin1String("+372")))
        number.prepend(QLatin1String("+372"));
    return QStringLiteral("callto:") + number;
}
