#include "ledger/uImportRun.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uFieldChecks.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "ledger/uImportBulk.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormatSettings.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace {

constexpr int ImportRunPageRows = 2000;

// A mapped column: its position in the work table, its destination and its header text.
struct TImportRunColumn {
    int Position = 0;
    int Destination = 0;
    QString Name;
};

// The mapped columns from left to right; a destination outside the kind's list (a scheme may hold
// one) counts as none.
std::vector<TImportRunColumn> ImportRunColumns(const TImportSource& source, int listSize)
{
    std::vector<TImportRunColumn> columns;
    const int count = int(std::min<size_t>(source.Mapping.size(), size_t(source.Work->Columns.size())));
    for (int i = 0; i < count; ++i) {
        const int d = source.Mapping[size_t(i)].DestinationField;
        if (d > 0 && d < listSize)
            columns.push_back({i, d, source.Work->Columns[i]});
    }
    return columns;
}

// Runs fn(row, values) over the work table in table order, one page at a time; values are those of
// the mapped columns in their order, a missing value as an empty text. Stops when fn returns false.
bool ImportRunRows(TDatabase& db, const TImportWorkTable& work, const std::vector<TImportRunColumn>& columns,
                   const std::function<bool(qint64, const QStringList&)>& fn)
{
    QStringList names{QStringLiteral("Autoinc")};
    for (const TImportRunColumn& c : columns)
        names << ImportColumnName(c.Position);
    const QString sql = QStringLiteral("select %1 from %2 where Autoinc > ? order by Autoinc limit %3")
                            .arg(names.join(QStringLiteral(", ")), work.Table)
                            .arg(ImportRunPageRows);
    qint64 last = -1;
    qint64 row = 0;
    QStringList values;
    for (;;) {
        const std::vector<QVariantList> page = db.ExecuteRows(sql, {last});
        for (const QVariantList& r : page) {
            last = r[0].toLongLong();
            values.clear();
            for (qsizetype i = 1; i < r.size(); ++i)
                values << r[i].toString();
            if (!fn(++row, values))
                return false;
        }
        if (page.size() < size_t(ImportRunPageRows))
            return true;
    }
}

// CODE -> ID of a register, the first row in the order given (by ID) winning; codes compare as the
// registers compare them (CodeKey: case-blind, trailing blanks ignored).
QHash<QString, int> ImportRunCodes(TDatabase& db, const QString& table, const QString& where = {},
                                   const QString& order = QStringLiteral("ID"))
{
    QHash<QString, int> codes;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select CODE, ID from %1 %2 order by %3").arg(table, where, order)))
        if (!r[0].isNull() && !codes.contains(CodeKey(r[0].toString())))
            codes.insert(CodeKey(r[0].toString()), r[1].toInt());
    return codes;
}

QString ImportRunTr(const TImportOptions& options, const char* text)
{
    const QString t = QLatin1String(text);
    return options.Translate ? options.Translate(t) : t;
}

// A refusal that names a value: each fixed part translated.
QString ImportRunNotFound(const TImportOptions& options, const char* text, const QString& value)
{
    return ImportRunTr(options, text) + QLatin1Char(' ') + value +
           ImportRunTr(options, ImportRunText::CanNotImport);
}

// A text longer than what its destination holds.
QString ImportRunTooLong(const TImportOptions& options, const TImportRunColumn& column, int size)
{
    return ImportRunTr(options, ImportRunText::TooLong).arg(column.Name).arg(size);
}

// A refusal about one row: "Row n: " and the reason.
QString ImportRunAtRow(const TImportOptions& options, qint64 row, const QString& reason)
{
    return ImportRunTr(options, ImportRunText::Row) + QLatin1Char(' ') + QString::number(row) +
           QStringLiteral(": ") + reason;
}

TImportResult ImportRunRefusal(const QString& message, qint64 row = 0)
{
    TImportResult r;
    r.Messages << message;
    r.Row = row;
    return r;
}

// The conversion message for a value that reads as no number, its fixed part translated.
QString ImportRunNumberError(const TImportOptions& options, const QString& value)
{
    return QLatin1Char('\'') + value + QStringLiteral("' ") + ImportRunTr(options, ImportRunText::NotANumber);
}

// Progress over both passes; false when the user cancelled.
class TImportRunProgress {
public:
    TImportRunProgress(const TImportOptions& options, qint64 rows)
        : FOptions(options), FTotal(2 * rows), FEvery(std::max<qint64>(1, FTotal / 200))
    {
    }
    // About two hundred reports a run, the last at the end.
    bool Step()
    {
        ++FDone;
        if (!FOptions.Progress || (FDone % FEvery != 0 && FDone != FTotal))
            return true;
        return FOptions.Progress(FDone, FTotal);
    }

private:
    const TImportOptions& FOptions;
    qint64 FTotal;
    qint64 FEvery;
    qint64 FDone = 0;
};

// One file row as a journal line.
struct TImportRunLine {
    int Account = 0;
    int Division = 1;
    int Project = 0;
    int Expense = 0;
    double DebitCurrency = 0;
    double CreditCurrency = 0;
    QString Memo;
};

struct TImportRunRegisters {
    QHash<QString, int> Accounts, Divisions, Projects, Expenses;
    // The accounts no line can be on (summary or deleted): id -> the refusal's text.
    QHash<int, const char*> Unusable;
};

// ENTRIES.MEMO holds that many characters.
constexpr int ImportRunMemoSize = 250;

// The row's columns from left to right as the second pass writes them; the first refusal (a code
// that is no register entry, an empty account, a number that does not read) in `refusal`.
TImportRunLine ImportRunJournalLine(const std::vector<TImportRunColumn>& columns, const QStringList& values,
                                    const TImportRunRegisters& reg, const TImportOptions& options, qint64 row,
                                    QString& refusal)
{
    using namespace ImportDest;
    TImportRunLine line;
    for (size_t i = 0; i < columns.size() && refusal.isEmpty(); ++i) {
        const QString& v = values[qsizetype(i)];
        auto lookup = [&](const QHash<QString, int>& codes, const char* notFound) {
            const auto it = codes.constFind(CodeKey(v));
            if (it != codes.constEnd())
                return *it;
            if (!v.isEmpty())
                refusal = ImportRunNotFound(options, notFound, v);
            return 0;
        };
        switch (columns[i].Destination) {
        case Account:
            if (v.isEmpty())
                refusal = ImportRunTr(options, ImportRunText::NoAccount);
            else
                line.Account = lookup(reg.Accounts, ImportRunText::AccountNotFound);
            if (const auto it = reg.Unusable.constFind(line.Account); it != reg.Unusable.constEnd())
                refusal = ImportRunAtRow(options, row, ImportRunTr(options, *it).arg(v));
            break;
        case Department: {
            const int id = lookup(reg.Divisions, ImportRunText::DepartmentNotFound);
            if (!v.isEmpty() && v != QLatin1String("0"))
                line.Division = id;
            break;
        }
        case CostCenter:
            if (const int id = lookup(reg.Expenses, ImportRunText::CostCenterNotFound))
                line.Expense = id;
            break;
        case Project:
            if (const int id = lookup(reg.Projects, ImportRunText::ProjectNotFound))
                line.Project = id;
            break;
        case Debit:
        case Credit:
            if (!v.isEmpty()) {
                double x = 0;
                if (!ReadImportNumber(v, x))
                    refusal = ImportRunNumberError(options, v);
                else if (!JournalAmountInRange(x))
                    refusal = ImportRunAtRow(options, row, QLatin1String(JournalSaveText::AmountTooLarge));
                // Whole cents, as the journal shows and stores them.
                (columns[i].Destination == Debit ? line.DebitCurrency : line.CreditCurrency) =
                    RoundJournalAmount(x);
            }
            break;
        case Description:
            if (v.size() > ImportRunMemoSize)
                refusal =
                    ImportRunAtRow(options, row, ImportRunTooLong(options, columns[i], ImportRunMemoSize));
            line.Memo = v;
            break;
        }
    }
    return line;
}

// DEBIT and CREDIT: the rate times the document amount in whole cents by the money rounding (10.005
// becomes 10.01, -10.005 becomes -10.01); false when the result is past what the journal holds.
bool ImportRunCents(double rate, double amount, qint64& cents)
{
    const double base = rate * amount;
    if (!JournalAmountInRange(base))
        return false;
    cents = JournalAmountCents(base);
    return true;
}

// Adds cents to a total; false when the total passes what a transaction holds (the limit of one
// amount), so the sum never wraps.
bool ImportRunAddCents(qint64& total, qint64 cents)
{
    static const qint64 limit = JournalAmountCents(MaxJournalAmount);
    total += cents; // both at most the limit: far inside 64 bits
    return total >= -limit && total <= limit;
}

// The cents of a line's amounts in the document and in the base currency.
struct TImportRunLineCents {
    qint64 Debit = 0, Credit = 0, BaseDebit = 0, BaseCredit = 0;
};
bool ImportRunLineCents(double rate, const TImportRunLine& line, TImportRunLineCents& cents)
{
    cents.Debit = JournalAmountCents(line.DebitCurrency);
    cents.Credit = JournalAmountCents(line.CreditCurrency);
    return ImportRunCents(rate, line.DebitCurrency, cents.BaseDebit) &&
           ImportRunCents(rate, line.CreditCurrency, cents.BaseCredit);
}

// A partner or item field fed by a destination.
enum class TImportRunFieldKind { Text, Number, Account, Currency, Tax, ItemType };

// An item's type as a file names it: "Service" or "Item" (as typed in English or in the user's
// language, case-blind) or the type's number; 0 for anything else. An empty value takes the card's
// default, a service.
int ImportRunItemType(const TImportOptions& options, const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return ImportItemService;
    for (const auto& [type, name] : {std::pair{ImportItemService, ImportRunText::Service},
                                     std::pair{ImportItemNonStock, ImportRunText::Item}})
        if (v == QString::number(type) || v.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 ||
            v.compare(ImportRunTr(options, name), Qt::CaseInsensitive) == 0)
            return type;
    return 0;
}

struct TImportRunField {
    int Destination;
    const char* Field;
    TImportRunFieldKind Kind;
};

struct TImportRunRegisterSetup {
    QString Table;
    QStringList FixedColumns; // written with FixedValues on every row
    QVariantList FixedValues;
    std::vector<TImportRunField> Fields;
    int ListSize = 0; // the destination list's length, item 0 included
    // Destinations that must be mapped and have a value, with their two messages, in the order the
    // "no connection" messages come.
    struct TRequired {
        int Destination;
        const char* Empty;
        const char* NotMapped;
    };
    std::vector<TRequired> Required;
    std::map<QString, QVariant> Defaults; // field -> value when the row gives no known one
};

TImportResult ImportRunRegister(TDatabase& db, const TImportSource& source, const TImportRunRegisterSetup& s,
                                const TImportOptions& options)
{
    if (const char* problem = CheckImportStart(db, source))
        return ImportRunRefusal(ImportRunTr(options, problem));
    const std::vector<TImportRunColumn> columns = ImportRunColumns(source, s.ListSize);
    const qint64 rowCount = ImportRowCount(db, *source.Work);
    TImportRunProgress progress(options, rowCount);
    // The field of each mapped column (none for a destination the register does not write).
    std::vector<const TImportRunField*> columnFields;
    for (const TImportRunColumn& c : columns) {
        const auto f = std::find_if(s.Fields.begin(), s.Fields.end(),
                                    [&](const TImportRunField& x) { return x.Destination == c.Destination; });
        columnFields.push_back(f == s.Fields.end() ? nullptr : &*f);
    }

    TTransaction unit(db);
    // The claim of the table written, which a card's save of the same register meets.
    db.ClaimWrites(s.Table);
    const QHash<QString, int> accounts = ImportRunCodes(db, QStringLiteral("ACCOUNTS"));
    const QHash<QString, int> currencies = ImportRunCodes(db, QStringLiteral("CURRENCIES"));
    const QHash<QString, int> taxes = ImportRunCodes(db, QStringLiteral("TAXES"));

    // First pass: the required values and the VAT codes.
    TImportResult result;
    bool cancelled = false;
    ImportRunRows(db, *source.Work, columns, [&](qint64 row, const QStringList& values) {
        std::vector<bool> mapped(s.Required.size(), false);
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString& v = values[qsizetype(i)];
            for (size_t r = 0; r < s.Required.size(); ++r)
                if (s.Required[r].Destination == columns[i].Destination) {
                    mapped[r] = true;
                    if (v.isEmpty()) {
                        result = ImportRunRefusal(ImportRunTr(options, s.Required[r].Empty), row);
                        return false;
                    }
                }
            const TImportRunField* f = columnFields[i];
            if (f && f->Kind == TImportRunFieldKind::Tax && !v.isEmpty() && !taxes.contains(CodeKey(v))) {
                result = ImportRunRefusal(ImportRunNotFound(options, ImportRunText::VatNotFound, v), row);
                return false;
            }
            if (f && f->Kind == TImportRunFieldKind::ItemType && ImportRunItemType(options, v) == 0) {
                result = ImportRunRefusal(
                    ImportRunAtRow(options, row, ImportRunTr(options, ImportRunText::UnknownType).arg(v)),
                    row);
                return false;
            }
        }
        for (size_t r = 0; r < s.Required.size(); ++r)
            if (!mapped[r]) {
                result = ImportRunRefusal(ImportRunTr(options, s.Required[r].NotMapped), row);
                return false;
            }
        cancelled = !progress.Step();
        return !cancelled;
    });
    if (!result.Messages.isEmpty() || cancelled) {
        result.Cancelled = cancelled;
        return result;
    }

    // Second pass: the fields in first-mapped order; a later column of one field wins.
    QStringList fields;
    for (const TImportRunField* f : columnFields)
        if (f && !fields.contains(QLatin1String(f->Field)))
            fields << QLatin1String(f->Field);
    for (const auto& [field, value] : s.Defaults)
        if (!fields.contains(field))
            fields << field;
    std::map<QString, int> sizes;
    for (const TColumnInfo& c : db.GetColumns(s.Table))
        if (c.Size > 0)
            sizes[c.Name.toUpper()] = c.Size;
    // Each mapped column's place among the fields and its text size (0: not limited).
    std::vector<qsizetype> columnSlots;
    std::vector<int> columnSizes;
    for (const TImportRunField* f : columnFields) {
        columnSlots.push_back(f ? fields.indexOf(QLatin1String(f->Field)) : -1);
        const auto size = f ? sizes.find(QString::fromLatin1(f->Field).toUpper()) : sizes.end();
        columnSizes.push_back(size == sizes.end() ? 0 : size->second);
    }
    TImportBulkInsert insert(db, s.Table, s.FixedColumns + fields);
    QVariantList row;
    ImportRunRows(db, *source.Work, columns, [&](qint64 rowNr, const QStringList& values) {
        std::vector<QVariant> set(size_t(fields.size()));
        for (size_t i = 0; i < columns.size(); ++i) {
            const TImportRunField* f = columnFields[i];
            if (!f)
                continue;
            const QString& v = values[qsizetype(i)];
            QVariant value;
            switch (f->Kind) {
            case TImportRunFieldKind::Text:
                if (columnSizes[i] > 0 && v.size() > columnSizes[i]) {
                    result = ImportRunRefusal(
                        ImportRunAtRow(options, rowNr, ImportRunTooLong(options, columns[i], columnSizes[i])),
                        rowNr);
                    return false;
                }
                value = v;
                break;
            case TImportRunFieldKind::Number: {
                double x = 0;
                if (!v.isEmpty() && !ReadImportNumber(v, x)) {
                    result = ImportRunRefusal(ImportRunNumberError(options, v), rowNr);
                    return false;
                }
                value = v.isEmpty() ? QVariant() : QVariant(x);
                break;
            }
            case TImportRunFieldKind::Account:
            case TImportRunFieldKind::Currency:
            case TImportRunFieldKind::Tax: {
                const QHash<QString, int>& codes = f->Kind == TImportRunFieldKind::Account    ? accounts
                                                   : f->Kind == TImportRunFieldKind::Currency ? currencies
                                                                                              : taxes;
                const auto it = codes.constFind(CodeKey(v));
                if (v.isEmpty() || it == codes.constEnd())
                    continue;
                value = *it;
                break;
            }
            case TImportRunFieldKind::ItemType:
                value = ImportRunItemType(options, v);
                break;
            }
            set[size_t(columnSlots[i])] = value;
        }
        row = s.FixedValues;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QVariant& v = set[size_t(i)];
            const auto d = s.Defaults.find(fields[i]);
            row << (v.isValid() || d == s.Defaults.end() ? v : d->second);
        }
        insert.Add(row);
        ++result.Records;
        cancelled = !progress.Step();
        return !cancelled;
    });
    if (!result.Messages.isEmpty() || cancelled) {
        result.Cancelled = cancelled;
        result.Records = 0;
        return result;
    }
    insert.Flush();
    unit.Commit();
    result.Imported = true;
    return result;
}

int ImportRunSettingId(TDatabase& db, const char* name)
{
    return StrToIntDef(GetUserSetting(db, QLatin1String(name)), 0);
}

} // namespace

bool ReadImportNumber(const QString& text, double& value)
{
    const TFormatSettings& settings = FormatSettings();
    if (TryStrToFloat(text, value, settings))
        return true;
    // The system's own reading also takes its digit grouping ("1 234,50"), in groups of three.
    const QChar group = settings.ThousandSeparator;
    if (!group.isNull() && group != settings.DecimalSeparator && text.contains(group)) {
        const QRegularExpression grouped(
            QStringLiteral("^\\s*[+-]?\\d{1,3}(%1\\d{3})+(%2\\d*)?\\s*$")
                .arg(QRegularExpression::escape(QString(group)),
                     QRegularExpression::escape(QString(settings.DecimalSeparator))));
        if (grouped.match(text).hasMatch() && TryStrToFloat(QString(text).remove(group), value, settings))
            return true;
    }
    TFormatSettings point = settings;
    point.DecimalSeparator = QLatin1Char('.');
    return TryStrToFloat(CommaSum(text), value, point);
}

const char* CheckImportStart(TDatabase& db, const TImportSource& source)
{
    if (source.FileName.isEmpty() || !QFileInfo::exists(source.FileName))
        return ImportRunText::SelectFile;
    if (!source.Work || source.Work->ReadFailed || ImportRowCount(db, *source.Work) == 0)
        return ImportRunText::NotValid;
    return nullptr;
}

TImportResult ImportJournal(TDatabase& db, const TImportSource& source, const TJournalImportSetup& setup,
                            const TImportOptions& options)
{
    using namespace ImportDest;
    if (const char* problem = CheckImportStart(db, source))
        return ImportRunRefusal(ImportRunTr(options, problem));
    if (setup.BatchCodeId <= 0)
        return ImportRunRefusal(ImportRunTr(options, ImportRunText::SelectCode));

    TTransaction unit(db);
    // The journal's claim, which every save, import and delete of a transaction takes, before the
    // year is checked and the number read.
    db.ClaimWrites(QStringLiteral("BATCHES"));
    if (!IsDateInOpenPeriod(db, setup.Date))
        return ImportRunRefusal(ImportRunTr(options, ImportRunText::YearNotActive));
    const std::vector<TImportRunColumn> columns = ImportRunColumns(source, 8);
    const qint64 rowCount = ImportRowCount(db, *source.Work);
    TImportRunProgress progress(options, rowCount);
    TImportRunRegisters reg;
    // A live account wins over a deleted one of the same code.
    reg.Accounts =
        ImportRunCodes(db, QStringLiteral("ACCOUNTS"), {}, QStringLiteral("COALESCE(ISDELETED, 0), ID"));
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select ID, COALESCE(ISDELETED, 0) from ACCOUNTS where COALESCE(ISDELETED, 0) <> 0 or "
             "COALESCE(ISPARENT, 0) <> 0")))
        reg.Unusable.insert(r[0].toInt(), r[1].toInt() != 0 ? ImportRunText::DeletedAccount
                                                            : ImportRunText::SummaryAccount);
    reg.Divisions = ImportRunCodes(db, QStringLiteral("DIVISIONS"), QStringLiteral("where ID <> 1"));
    reg.Projects = ImportRunCodes(db, QStringLiteral("PROJECTS"));
    reg.Expenses = ImportRunCodes(db, QStringLiteral("EXPENSES"));

    // First pass: every row's codes and numbers, then the mapping, and the cents to be written.
    TImportResult result;
    bool cancelled = false;
    qint64 debitCents = 0;
    qint64 creditCents = 0;
    qint64 baseDebitCents = 0;
    qint64 baseCreditCents = 0;
    bool anyAmount = false;
    ImportRunRows(db, *source.Work, columns, [&](qint64 row, const QStringList& values) {
        QString refusal;
        const TImportRunLine line = ImportRunJournalLine(columns, values, reg, options, row, refusal);
        if (!refusal.isEmpty()) {
            result = ImportRunRefusal(refusal, row);
            return false;
        }
        auto mapped = [&](int destination) {
            return std::any_of(columns.begin(), columns.end(),
                               [&](const TImportRunColumn& c) { return c.Destination == destination; });
        };
        for (const auto& [destination, text] : {std::pair{int(Account), ImportRunText::SchemeAccount},
                                                std::pair{int(Debit), ImportRunText::SchemeDebit},
                                                std::pair{int(Credit), ImportRunText::SchemeCredit}})
            if (!mapped(destination)) {
                result = ImportRunRefusal(ImportRunTr(options, text), row);
                return false;
            }
        TImportRunLineCents cents;
        if (!ImportRunLineCents(setup.CurrencyRate, line, cents) ||
            !ImportRunAddCents(debitCents, cents.Debit) || !ImportRunAddCents(creditCents, cents.Credit) ||
            !ImportRunAddCents(baseDebitCents, cents.BaseDebit) ||
            !ImportRunAddCents(baseCreditCents, cents.BaseCredit)) {
            result = ImportRunRefusal(
                ImportRunAtRow(options, row, QLatin1String(JournalSaveText::AmountTooLarge)), row);
            return false;
        }
        anyAmount = anyAmount || cents.BaseDebit != 0 || cents.BaseCredit != 0;
        cancelled = !progress.Step();
        return !cancelled;
    });
    if (!result.Messages.isEmpty() || cancelled) {
        result.Cancelled = cancelled;
        return result;
    }
    if (debitCents != creditCents)
        return ImportRunRefusal(ImportRunTr(options, ImportRunText::Unbalanced));
    if (!anyAmount)
        return ImportRunRefusal(ImportRunTr(options, ImportRunText::AllZero));
    // In the base currency the totals are equal too: the difference of a conversion goes to the last
    // row, as the editor's save puts it on the last line.
    const qint64 baseDifference = baseCreditCents - baseDebitCents;

    // Second pass: the transaction, numbered under the write lock.
    const TPeriodBounds year = GetPeriodBounds(db, setup.Date);
    const int nr = NextJournalNr(db, setup.BatchCodeId, year.Start, year.Finish, 0);
    const QString document = setup.Document.left(16);
    const QString date = TData::DateToSql(setup.Date);
    db.Execute(QStringLiteral("insert into BATCHES (DATE, PERIODID, BATCHCODEID, NR, DOCUMENT, CURRENCYON, "
                              "MODULEID, ISDELETED, CURRENCYID, CURRENCYRATE, TOTALSUM) "
                              "values (?, ?, ?, ?, ?, 1, 'P', 0, ?, ?, 0)"),
               {date, GetPeriodIdOfDate(db, setup.Date), setup.BatchCodeId, nr, document, setup.CurrencyId,
                setup.CurrencyRate});
    const int batchId = int(db.LastInsertId());

    // Each entry gives back its id with its number, so its shares find it.
    TImportBulkInsert entries(db, QStringLiteral("ENTRIES"),
                              {QStringLiteral("BATCHID"), QStringLiteral("NR"), QStringLiteral("ACCOUNTID"),
                               QStringLiteral("DIVISIONID"), QStringLiteral("CURRENCYID"),
                               QStringLiteral("CURRENCYRATE"), QStringLiteral("DEBITCURRENCY"),
                               QStringLiteral("CREDITCURRENCY"), QStringLiteral("DEBIT"),
                               QStringLiteral("CREDIT"), QStringLiteral("MEMO"), QStringLiteral("PROJECTSUM"),
                               QStringLiteral("EXPENSESUM")},
                              QStringLiteral("ID, NR"));
    const QStringList shareColumns{
        QStringLiteral("PERCENT"),   QStringLiteral("QUANTITY"), QStringLiteral("SUMMA"),
        QStringLiteral("INUSE"),     QStringLiteral("DETAILID"), QStringLiteral("ENTRYID"),
        QStringLiteral("MODULEID"),  QStringLiteral("GROUPID"),  QStringLiteral("ACCOUNTID"),
        QStringLiteral("DOCDATE"),   QStringLiteral("DOCNO"),    QStringLiteral("DESCRIPTION"),
        QStringLiteral("DOCUMENTID")};
    TImportBulkInsert projects(db, QStringLiteral("SPROJECTS"), shareColumns);
    TImportBulkInsert expenses(db, QStringLiteral("SEXPENSES"), shareColumns);
    // A share waits for its entry's id: the entries not yet written hold them back.
    struct TShare {
        qint64 Nr;
        bool Project;
        int Group;
        double Summa;
        int Account;
        QString Memo;
    };
    std::vector<TShare> shares;
    auto writeShares = [&] {
        QHash<qint64, qint64> ids; // NR -> ID of the entries just written
        for (const QVariantList& r : entries.LastReturned())
            ids.insert(r[1].toLongLong(), r[0].toLongLong());
        for (const TShare& s : shares) {
            const qint64 entryId = ids.value(s.Nr);
            Q_ASSERT(entryId > 0);
            (s.Project ? projects : expenses)
                .Add({100.0, 1.0, s.Summa, 1, entryId, entryId, 4, s.Group, s.Account, date, document,
                      s.Memo.left(100), batchId});
        }
        shares.clear();
    };
    ImportRunRows(db, *source.Work, columns, [&](qint64 row, const QStringList& values) {
        QString refusal;
        const TImportRunLine l = ImportRunJournalLine(columns, values, reg, options, row, refusal);
        TImportRunLineCents cents;
        ImportRunLineCents(setup.CurrencyRate, l, cents);
        if (row == rowCount && baseDifference != 0) {
            if (cents.BaseDebit != 0)
                cents.BaseDebit += baseDifference;
            else
                cents.BaseCredit -= baseDifference;
        }
        const double expenseSum =
            l.Expense ? (l.DebitCurrency != 0 ? l.DebitCurrency : -l.CreditCurrency) : 0;
        const double projectSum =
            l.Project ? (l.DebitCurrency != 0 ? -l.DebitCurrency : l.CreditCurrency) : 0;
        if (l.Project)
            shares.push_back({row, true, l.Project, projectSum, l.Account, l.Memo});
        if (l.Expense)
            shares.push_back({row, false, l.Expense, expenseSum, l.Account, l.Memo});
        entries.Add({batchId, row, l.Account, l.Division, setup.CurrencyId, setup.CurrencyRate,
                     l.DebitCurrency, l.CreditCurrency, double(cents.BaseDebit) / 100,
                     double(cents.BaseCredit) / 100, l.Memo, projectSum, expenseSum});
        if (entries.Pending() == 0)
            writeShares();
        cancelled = !progress.Step();
        return !cancelled;
    });
    if (cancelled) {
        result.Cancelled = true;
        return result;
    }
    if (entries.Pending() > 0) {
        entries.Flush();
        writeShares();
    }
    projects.Flush();
    expenses.Flush();
    db.Execute(QStringLiteral("update ENTRIES set FIRSTID = ID where BATCHID = ?"), {batchId});
    db.Execute(QStringLiteral("update BATCHES set TOTALSUM = ? where ID = ?"),
               {double(debitCents) / 100, batchId});
    unit.Commit();
    result.Imported = true;
    result.BatchId = batchId;
    result.Nr = nr;
    result.Records = rowCount;
    return result;
}

TImportResult ImportPartners(TDatabase& db, const TImportSource& source, bool vendors, int baseCurrencyId,
                             const TImportOptions& options)
{
    using namespace ImportDest;
    using K = TImportRunFieldKind;
    TImportRunRegisterSetup s;
    s.Table = QStringLiteral("CONTACTS");
    // No column of the file goes to the prepayment account: the partner takes the card's default, so
    // that it saves in the card and its prepayments post.
    s.FixedColumns = {QStringLiteral("RELATIONTYPE"),
                      vendors ? QStringLiteral("VPPAccountID") : QStringLiteral("CPPAccountID")};
    s.FixedValues = {vendors ? 1 : 0,
                     ImportRunSettingId(db, vendors ? "default-accounts-8" : "default-accounts-7")};
    const char* account = vendors ? "VACCOUNTID" : "CACCOUNTID";
    s.Fields = {{Code, "CUSTOMERNO", K::Text},
                {Name, "Company", K::Text},
                {Contact, "Contact", K::Text},
                {Address, "Address1", K::Text},
                {Address2, "Address2", K::Text},
                {City, "City", K::Text},
                {State, "State", K::Text},
                {Zip, "ZIP", K::Text},
                {Phone, "Phone", K::Text},
                {Phone2, "Phone2", K::Text},
                {Fax, "Fax", K::Text},
                {Email, "Email", K::Text},
                {WebSite, "Homepage", K::Text},
                {PartnerAccount, account, K::Account},
                {CreditLimit, "CreditLimit", K::Number},
                {PaymentTerm, "Paymentterm_days", K::Number},
                {Interest, "Custom9", K::Number},
                {Currency, "Custom3_id", K::Currency},
                {BusinessId, "BusinessNo", K::Text},
                {BankAccount, "Bank1", K::Text},
                {Reference, "REFERENCENR", K::Text}};
    s.ListSize = vendors ? 22 : 21;
    s.Required = {{Name, ImportRunText::NoName, ImportRunText::SchemeName},
                  {Code, ImportRunText::NoCode, ImportRunText::SchemeCode}};
    s.Defaults[QLatin1String(account)] =
        ImportRunSettingId(db, vendors ? "default-accounts-6" : "default-accounts-5");
    s.Defaults[QStringLiteral("Custom3_id")] =
        vendors ? ImportRunSettingId(db, "primary-currency") : baseCurrencyId;
    return ImportRunRegister(db, source, s, options);
}

TImportResult ImportItems(TDatabase& db, const TImportSource& source, const TImportOptions& options)
{
    using namespace ImportDest;
    using K = TImportRunFieldKind;
    TImportRunRegisterSetup s;
    s.Table = QStringLiteral("ARTICLES");
    s.Fields = {{ItemCode, "CODE", K::Text},
                {ItemName, "NAME", K::Text},
                {Unit, "UNIT", K::Text},
                {SalesPrice, "SALESPRICE", K::Number},
                {LastPurchasePrice, "LASTPURCHASEPRICE", K::Number},
                {SalesAccount, "PROFITACCOUNTID", K::Account},
                {CostAccount, "LOSSACCOUNTID", K::Account},
                {Vat, "TAXID", K::Tax},
                {ItemType, "TYPEID", K::ItemType}};
    s.ListSize = 10;
    // What the item card writes for a new item that is no stock item: offered on invoices and bills,
    // no stock method, no discount, no group, nothing in stock.
    s.FixedColumns = {QStringLiteral("ACTIVEIN"),   QStringLiteral("METHODID"),
                      QStringLiteral("GROUPID"),    QStringLiteral("ALERATE"),
                      QStringLiteral("STOCKPRICE"), QStringLiteral("STOCKQUANTITY"),
                      QStringLiteral("STOCKTOTAL")};
    s.FixedValues = {ImportItemActiveInBoth, -1, 0, 0.0, 0.0, 0.0, 0.0};
    s.Defaults[QStringLiteral("TYPEID")] = ImportItemService;
    s.Defaults[QStringLiteral("COSTACCOUNTID")] = ImportRunSettingId(db, "default-accounts-14");
    s.Required = {{ItemName, ImportRunText::NoName, ImportRunText::SchemeName},
                  {ItemCode, ImportRunText::NoCode, ImportRunText::SchemeCode},
                  {Unit, ImportRunText::NoUnit, ImportRunText::SchemeUnit}};
    // The item card's defaults: the sales account, and as the cost account of an item that is no stock
    // item (the only kinds imported) the company's cost account; the inventory account is a stock
    // item's.
    s.Defaults[QStringLiteral("PROFITACCOUNTID")] = ImportRunSettingId(db, "default-accounts-1");
    s.Defaults[QStringLiteral("LOSSACCOUNTID")] = ImportRunSettingId(db, "default-accounts-4");
    return ImportRunRegister(db, source, s, options);
}
