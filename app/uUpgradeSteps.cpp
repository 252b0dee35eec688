#include "app/uUpgradeSteps.h"

#include "app/uCompanySchema.h"
#include "app/uData.h"
#include "app/uUpgradeStructure.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace {

QString Version(int year, int number)
{
    return QStringLiteral("%1.%2").arg(year).arg(number, 3, 10, QLatin1Char('0'));
}

// 2014.008: the project and cost-centre reports read their shares by group and date.
void AddSplitsReportIndex(TUpdateForm& form)
{
    for (const char* table : {"SPROJECTS", "SPROJECTS_ARCHIVE", "SEXPENSES"})
        form.m << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_IDX_SPLITS_REPORT ON %1 (GROUPID, DOCDATE);")
                      .arg(QLatin1String(table));
    form.RunScript(QStringLiteral("2014.008"));
}

// 2014.009: the sales tax liability and the sales tax codes' use check read the invoices' sales tax
// rows by invoice.
void AddInvoiceTaxRatesIndex(TUpdateForm& form)
{
    // A database without the table gets it, with the index, when its own step makes it.
    if (form.Database().GetTableNames().contains(QStringLiteral("INVOICES_TAXRATES"), Qt::CaseInsensitive))
        form.m << QStringLiteral(
            "CREATE INDEX IF NOT EXISTS INVOICES_TAXRATES_IDX_INVOICEID ON INVOICES_TAXRATES (INVOICEID);");
    form.RunScript(QStringLiteral("2014.009"));
}

// Adds the new company's own indexes of the given names (table, index) to the tables the database
// has; an index already there is left as it is.
void AddCompanyIndexes(TUpdateForm& form, std::initializer_list<std::pair<const char*, const char*>> indexes)
{
    const QStringList tables = form.Database().GetTableNames();
    for (const auto& [table, name] : indexes) {
        const TTableDef* def = FindCompanyTable(QLatin1String(table));
        if (!def || !tables.contains(def->Name, Qt::CaseInsensitive))
            continue;
        TTableDef one = *def;
        std::erase_if(one.Indexes, [&](const TIndexDef& i) { return i.Name != QLatin1String(name); });
        for (const QString& sql : CreateIndexSql(one))
            form.m << sql + QLatin1Char(';');
    }
}

// 2014.010: a save finds the journal's next number and checks a document's number by index, so its
// cost does not grow with the year's documents. The indexes are the new company's own, named alike.
void AddSaveNumberIndexes(TUpdateForm& form)
{
    AddCompanyIndexes(form, {{"BATCHES", "IDX_CODE_NR"},
                             {"INVOICES", "IDX_BILLNR"},
                             {"INVOICES", "IDX_NR"},
                             {"BILLS", "IDX_BILLNR"}});
    form.RunScript(QStringLiteral("2014.010"));
}

// 2014.011: the ledger reports read the journal from a date range: the transactions by date with
// their state, and their lines' sums by transaction without reading the lines themselves.
void AddLedgerReportIndexes(TUpdateForm& form)
{
    AddCompanyIndexes(form, {{"BATCHES", "IDX_DATE_LIVE"}, {"ENTRIES", "IDX_BATCH_SUMS"}});
    form.RunScript(QStringLiteral("2014.011"));
}

// 2014.012: the stock moves are keyed on their row number first; the costing and the stock reports read
// an item's moves by date, and the saves find a document line's move by its document and line.
void AddStockMoveIndexes(TUpdateForm& form)
{
    AddCompanyIndexes(form, {{"ARTICLES_IN", "IDX_ARTICLE_DATE"},
                             {"ARTICLES_IN", "IDX_DOCUMENT_LINE"},
                             {"ARTICLES_OUT", "IDX_ARTICLE_DATE"},
                             {"ARTICLES_OUT", "IDX_DOCUMENT_LINE"},
                             {"ARTICLES_IN_ARCHIVE", "IDX_ARTICLE_DATE"},
                             {"ARTICLES_IN_ARCHIVE", "IDX_DOCUMENT_LINE"},
                             {"ARTICLES_OUT_ARCHIVE", "IDX_ARTICLE_DATE"},
                             {"ARTICLES_OUT_ARCHIVE", "IDX_DOCUMENT_LINE"}});
    form.RunScript(QStringLiteral("2014.012"));
}

// Gives columns of an existing table the size of the current structure, rows kept. The server
// changes each column's type in place; the company file cannot, so the table is made again once
// under its name from the current definition, its rows copied, its numbering carried over; it gets
// back the indexes it had and the partial indexes due at the step's `version`.
void WidenColumns(TUpdateForm& form, const QString& version, const char* tableName,
                  std::initializer_list<const char*> columns)
{
    TDatabase& db = form.Database();
    const TTableDef* def = FindCompanyTable(QLatin1String(tableName));
    if (!def || !db.GetTableNames().contains(def->Name, Qt::CaseInsensitive))
        return;
    TTableDef widened = *def;
    widened.Fields.clear();
    for (const char* column : columns) {
        const auto field = std::find_if(def->Fields.begin(), def->Fields.end(), [&](const TFieldDef& f) {
            return f.Name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
        });
        if (field != def->Fields.end())
            widened.Fields.push_back(*field);
    }
    if (widened.Fields.empty())
        return;
    if (db.IsServer()) {
        // The driver's transaction holds the change; the columns' note keeps their declared size.
        for (const TFieldDef& field : widened.Fields)
            db.Execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3")
                           .arg(QuoteName(def->Name), QuoteName(field.Name), DeclaredType(field)));
        NoteDeclaredTypes(db, widened);
        return;
    }
    // Only the columns both have are copied; a field the table lacks is added by its own step.
    QStringList copied;
    const QStringList present = db.GetFieldNames(def->Name);
    for (const TFieldDef& f : def->Fields)
        if (present.contains(f.Name, Qt::CaseInsensitive))
            copied << QuoteName(f.Name);
    const QString old = def->Name + QStringLiteral("_WIDENED");
    const QString list = copied.join(QStringLiteral(", "));
    form.m << QStringLiteral("DROP TABLE IF EXISTS %1;").arg(QuoteName(old))
           << QStringLiteral("ALTER TABLE %1 RENAME TO %2;").arg(QuoteName(def->Name), QuoteName(old));
    // The indexes keep their names on the renamed table; they go with it, and the table gets back those
    // it had (an index of a later step comes with that step).
    const QStringList had = db.IndexNames(def->Name);
    for (const QString& index : had)
        if (!index.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            form.m << QStringLiteral("DROP INDEX IF EXISTS %1;").arg(QuoteName(index));
    form.m << CreateTableSql(*def) + QLatin1Char(';');
    TTableDef indexed = *def;
    std::erase_if(indexed.Indexes, [&](const TIndexDef& i) {
        return !had.contains(def->Name + QLatin1Char('_') + i.Name, Qt::CaseInsensitive);
    });
    for (const QString& sql : CompanyIndexSql(indexed, version))
        form.m << sql + QLatin1Char(';');
    form.m << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3;")
                  .arg(QuoteName(def->Name), list, QuoteName(old));
    if (db.TableExists(QStringLiteral("sqlite_sequence")))
        form.m << QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1';").arg(def->Name)
               << QStringLiteral(
                      "INSERT INTO sqlite_sequence (name, seq) SELECT '%1', seq FROM sqlite_sequence "
                      "WHERE name = '%2';")
                      .arg(def->Name, old);
    form.m << QStringLiteral("DROP TABLE %1;").arg(QuoteName(old));
}

// 2014.013: a bank account number in a payment order is an IBAN, up to 34 characters.
void WidenPaymentOrderAccounts(TUpdateForm& form)
{
    for (const char* table : {"BPAYMENTS", "TEMP_BPAYMENTS", "BPAYMENTS_ARCHIVE"})
        WidenColumns(form, QStringLiteral("2014.013"), table, {"ACCOUNTNR"});
    form.RunScript(QStringLiteral("2014.013"));
}

// 2014.014: a statement's names and references are as long as the bank files allow (140); the
// archived payments are found by their payment id (the ledger reports' archive half read them all);
// an archived open item keeps its archived flag, so it comes back from the archive as it went.
void WidenStatementNamesAndIndexArchivedPayments(TUpdateForm& form)
{
    WidenColumns(form, QStringLiteral("2014.014"), "BIMPORT",
                 {"DBTRNAME", "CDTRNAME", "PARTNERNAME", "REFERENCENR"});
    AddCompanyIndexes(form, {{"PAYMENTS_ARCHIVE", "IDX_ID"}});
    if (form.Database().TableExists(QStringLiteral("PAID_ARCHIVE")))
        BringTableToStructure(form.Database(), *FindCompanyTable(QStringLiteral("PAID_ARCHIVE")),
                              QStringLiteral("2014.014"));
    form.RunScript(QStringLiteral("2014.014"));
}

// 2014.015: a bank statement's entries are matched without reading the books whole: the open items
// other entries settle and an entry's proposals are found by index, a bank reference among the bank
// payments and the worklist by a case-blind index, and a reference number among the invoices and
// bills by index.
void AddStatementMatchIndexes(TUpdateForm& form)
{
    AddCompanyIndexes(form, {{"BIMPORTDETAILS", "IDX_PAIDID"},
                             {"BIMPORTDETAILS", "IDX_BIMPORTID"},
                             {"BIMPORT", "IDX_ACCSERVICERREF"},
                             {"PAYMENTS", "IDX_BANKIMPORTREF"},
                             {"INVOICES", "IDX_REFERENCENR"},
                             {"BILLS", "IDX_REFERENCENR"}});
    form.RunScript(QStringLiteral("2014.015"));
}

// 2014.016: a statement entry's reference number finds its invoice or bill by the plain value, so
// the blanks an older bill save kept around a typed reference go; the tax accounts, the payment
// orders and the orders' lines the matching looks up by reference number or open item are indexed.
void TrimReferencesAndIndexOrders(TUpdateForm& form)
{
    const QStringList tables = form.Database().GetTableNames();
    for (const char* table : {"INVOICES", "BILLS"})
        if (tables.contains(QLatin1String(table), Qt::CaseInsensitive))
            form.m << QStringLiteral("UPDATE %1 SET REFERENCENR = TRIM(REFERENCENR) WHERE REFERENCENR <> "
                                     "TRIM(REFERENCENR);")
                          .arg(QLatin1String(table));
    AddCompanyIndexes(form, {{"CONTACTS", "IDX_REFERENCENR"},
                             {"BPAYMENTS", "IDX_REFERENCENR"},
                             {"BPAYMENTDETAILS", "IDX_PAIDID"}});
    form.RunScript(QStringLiteral("2014.016"));
}

// 2014.017: an account's postings are summed by index, without reading the journal lines themselves:
// the general ledger's balances of one account and a profit account's own postings.
void AddAccountSumsIndex(TUpdateForm& form)
{
    AddCompanyIndexes(form, {{"ENTRIES", "IDX_ACCOUNT_SUMS"}});
    form.RunScript(QStringLiteral("2014.017"));
}

// 2014.018: a server company database holds the layer's SQL functions, so a connection no longer
// makes its own at every start (a login that may not create them there leaves them to a later
// upgrade by the owner's; its connections make their own as before). Nothing on a company file.
void AddServerFunctions(TUpdateForm& form)
{
    ApplyStructureChanges(form.Database(), QStringLiteral("2014.018"));
    form.RunScript(QStringLiteral("2014.018"));
}

// 2014.019: cash flow reads the period's bank and cash transactions by their module and date, not
// every transaction of the period.
void AddModuleDateIndex(TUpdateForm& form)
{
    AddCompanyIndexes(form, {{"BATCHES", "IDX_MODULE_DATE"}});
    form.RunScript(QStringLiteral("2014.019"));
}

// 2014.020: the open items a payment or a statement import offers are read from an index of the
// items still open, not from every item the company has had.
void AddOpenItemsIndex(TUpdateForm& form)
{
    if (form.Database().GetTableNames().contains(QStringLiteral("PAID"), Qt::CaseInsensitive))
        for (const TCompanyPartialIndex& index : CompanyPartialIndexes(QStringLiteral("PAID")))
            form.m << index.Sql + QLatin1Char(';');
    form.RunScript(QStringLiteral("2014.020"));
}

// The steps that come with the program; a registered step of the same version stands in for one
// until it is unregistered.
const std::map<QString, TUpgradeStep>& BuiltInSteps()
{
    static const std::map<QString, TUpgradeStep> steps{
        {QStringLiteral("2014.008"), AddSplitsReportIndex},
        {QStringLiteral("2014.009"), AddInvoiceTaxRatesIndex},
        {QStringLiteral("2014.010"), AddSaveNumberIndexes},
        {QStringLiteral("2014.011"), AddLedgerReportIndexes},
        {QStringLiteral("2014.012"), AddStockMoveIndexes},
        {QStringLiteral("2014.013"), WidenPaymentOrderAccounts},
        {QStringLiteral("2014.014"), WidenStatementNamesAndIndexArchivedPayments},
        {QStringLiteral("2014.015"), AddStatementMatchIndexes},
        {QStringLiteral("2014.016"), TrimReferencesAndIndexOrders},
        {QStringLiteral("2014.017"), AddAccountSumsIndex},
        {QStringLiteral("2014.018"), AddServerFunctions},
        {QStringLiteral("2014.019"), AddModuleDateIndex},
        {QStringLiteral("2014.020"), AddOpenItemsIndex}};
    return steps;
}

std::map<QString, TUpgradeStep>& Registry()
{
    static std::map<QString, TUpgradeStep> steps;
    return steps;
}

// Banner ordinals: each range of steps counts on from its first ordinal.
const QHash<QString, int>& Ordinals()
{
    static const QHash<QString, int> ordinals = [] {
        struct TRange {
            int Year, From, To, FirstOrdinal;
        };
        static const TRange ranges[] = {
            {2007, 1, 16, 1},  {2007, 17, 17, 18}, {2008, 1, 5, 19},  {2008, 7, 10, 24},
            {2009, 1, 6, 28},  {2009, 7, 15, 37},  {2010, 1, 10, 46}, {2011, 1, 6, 56},
            {2012, 1, 12, 62}, {2013, 1, 14, 74},  {2014, 1, 20, 88},
        };
        QHash<QString, int> result;
        for (const auto& r : ranges)
            for (int n = r.From; n <= r.To; ++n)
                result.insert(Version(r.Year, n), r.FirstOrdinal + n - r.From);
        return result;
    }();
    return ordinals;
}

} // namespace

int UpgradeVersionNumber(const QString& version)
{
    QString text = version.trimmed();
    if (text.isEmpty())
        return 0;
    bool lettered = false;
    if (text.size() > 1 && text.back() >= u'a' && text.back() <= u'z') {
        text.chop(1);
        lettered = true;
    }
    if (text.size() >= 5)
        text.remove(4, 1);
    const int number = StrToInt(text);
    return lettered ? number - 1 : number;
}

const QStringList& UpgradeStepVersions()
{
    static const QStringList versions = [] {
        QStringList list;
        for (int n : {1, 7, 14, 18, 20, 24, 25, 26, 27, 28, 57, 60, 65, 66, 67, 68})
            list << Version(2004, n);
        const int lastOfYear[][2] = {{2005, 12}, {2006, 14}, {2007, 17}, {2008, 10}, {2009, 15},
                                     {2010, 10}, {2011, 6},  {2012, 12}, {2013, 13}, {2014, 20}};
        for (const auto& y : lastOfYear)
            for (int n = 1; n <= y[1]; ++n)
                list << Version(y[0], n);
        return list;
    }();
    return versions;
}

int UpgradeStepOrdinal(const QString& version)
{
    return Ordinals().value(version, 0);
}

void RegisterUpgradeStep(const QString& version, TUpgradeStep step)
{
    Registry()[version] = std::move(step);
}

void UnregisterUpgradeStep(const QString& version)
{
    Registry().erase(version);
}

const TUpgradeStep* FindUpgradeStep(const QString& version)
{
    const auto it = Registry().find(version);
    if (it != Registry().end())
        return &it->second;
    const auto builtIn = BuiltInSteps().find(version);
    return builtIn == BuiltInSteps().end() ? nullptr : &builtIn->second;
}

TUpdateForm::TUpdateForm(TData& data, TDatabase& database) : FData(data), FDatabase(database) {}

void TUpdateForm::Changed()
{
    if (OnChange)
        OnChange(*this);
}

void TUpdateForm::SetPosition(int position)
{
    Position = position;
    Changed();
}

void TUpdateForm::Banner(int ordinal, const QString& stepId)
{
    if (FirstStepOrdinal == 0)
        FirstStepOrdinal = ordinal;
    ++StepsDone;
    Position = 0;
    const int total = lblMaxVer.toInt() - FirstStepOrdinal + 1;
    lblInfo = FData.TranslateText(QStringLiteral("Processing update:"), QStringLiteral("Main")) +
              QStringLiteral("  %1 / %2").arg(StepsDone).arg(total);
    Visible = true;
    CurrentStepId = stepId;
    Changed();
}

void TUpdateForm::RunScript(const QString& stepNumber)
{
    Changed();
    if (!m.join(QString()).trimmed().isEmpty()) {
        FDatabase.ExecuteScript(m.join(QLatin1Char('\n')));
        Position = Max;
        Changed();
    }
    Position = Max;
    FData.SetUserSetting(QStringLiteral("database-version"), stepNumber);
    m.clear();
    Changed();
}
