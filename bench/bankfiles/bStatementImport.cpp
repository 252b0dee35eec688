// Importing a bank statement of 2,500 and of 5,000 credits and matching each to its customer and the
// invoice it pays, in a company of 10,000 and of 100,000 invoices (the same 6,000 of them open, the
// rest paid by bank payments that carry their bank references), beside the plain floor of the same
// work: the file's bytes read once by a stream reader that pulls the fields the entries store (the
// least reading), and those rows inserted and joined once to the open invoices by their reference
// (the SQL floor); and a company without the indexes the matching looks up by, as one of the structure
// before them. The ratios are printed to the SQL floor alone and to it with the least reading, and
// between the runs: 5,000 entries to 2,500, 100,000 invoices to 10,000.
//
// That SQL floor only stores the entries. The import must also drop the duplicates, read the open
// items, find each entry's customer and its invoice and write the proposals to the worklist: the fair
// floor does that in plain SQL over the same rows, and its worklist's figures are checked against the
// import's (the run stops with an error when they differ). Its ratio is printed beside the others, in
// the company with the indexes (its lookups are theirs).
//
// A quarter of the payers name themselves as the company knows them, a quarter in upper case without
// the company form, and half under another name, so their customer is found by the reference number.

#include "bankfiles/uBankImport.h"
#include "bankfiles/uCamtReader.h"
#include "bankfiles/uStatementMatch.h"
#include "bench/bankfiles/bStatementBench.h"
#include "bench/bCompanyRows.h"
#include "bench/bCompanyShape.h"
#include "bench/bMain.h"
#include "platform/rtl/uDateTime.h"
#include "platform/xml/uXmlDocument.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <vector>
#include <sqlite3.h>

namespace {

constexpr int StatementBenchCustomers = 1000;
constexpr int StatementBenchOpen = 6000;
constexpr int StatementBenchShapedCustomers = 3000;
const QString StatementBenchIban = QStringLiteral("EE382200221020145685");

struct TStatementBench {
    QTemporaryDir Dir;
    TDatabase Db;
    int Eur = 0;
};

// The open invoice n's reference number.
QString StatementBenchReference(int n)
{
    return QStringLiteral("%1").arg(100000 + n);
}

// A company of the given number of invoices; the last StatementBenchOpen are open. Without indexed, the
// indexes the matching looks up by are dropped, as a company before they came had it. Shaped as a real
// company's books are (bench/bCompanyShape.h), every tenth invoice is open instead, of any age, and the
// invoices are of StatementBenchShapedCustomers customers, a few of whom have many.
TStatementBench& StatementBench(int invoices, bool indexed, bool shaped = false)
{
    static std::map<std::tuple<int, bool, bool>, std::unique_ptr<TStatementBench>> benches;
    std::unique_ptr<TStatementBench>& slot = benches[{invoices, indexed, shaped}];
    if (slot)
        return *slot;
    slot = std::make_unique<TStatementBench>();
    TStatementBench& b = *slot;
    const int eur = b.Eur = OpenBenchCompany(b.Dir, b.Db);
    TTransaction tr(b.Db);
    b.Db.Execute(
        QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID) values ('Own', ?, ?)"),
        {StatementBenchIban, eur});
    const int customers = shaped ? StatementBenchShapedCustomers : StatementBenchCustomers;
    for (int c = 0; c < customers; ++c)
        b.Db.Execute(QStringLiteral("insert into CONTACTS (AutoInc, CUSTOMERNO, Company, RELATIONTYPE, "
                                    "ISTAXCOLLECTOR) values (?, ?, ?, 0, 0)"),
                     {100000 + c, QStringLiteral("C%1").arg(c), QStringLiteral("Customer %1 OÜ").arg(c)});
    TBenchInserts inserts(b.Db);
    sqlite3_stmt* invoice = inserts.Prepare(
        "insert into INVOICES (ID, BILLNR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, "
        "CURRENCYRATE, TOTALSUM, REFERENCENR) values (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)");
    sqlite3_stmt* paid = inserts.Prepare(
        "insert into PAID (ID, DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, PARTNERID, "
        "CURRENCYID, CURRENCYRATE, BILLNR, DOCDATE) values (?, ?, ?, 0, ?, ?, ?, ?, 1, ?, ?)");
    sqlite3_stmt* payment =
        inserts.Prepare("insert into PAYMENTS (ID, BANKID, DOCNO, DATE, SUMMA, PARTNERID, "
                        "CURRENCYID, BANKIMPORTREF) values (?, 2, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* line =
        inserts.Prepare("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, ACCOUNTID, "
                        "MODULEID, SUMMA, PAYMENTDATE, TAXENTRY) values (?, ?, ?, 0, 'I', ?, "
                        "?, 0)");
    const auto text = TBenchInserts::Text;
    const auto step = TBenchInserts::Step;
    const TDateTime first = EncodeDate(2013, 1, 1);
    for (int i = 1; i <= invoices; ++i) {
        const bool open = shaped ? i % 10 == 0 : i > invoices - StatementBenchOpen;
        const int partner = 100000 + (shaped ? BenchShapePartner(i, customers) : i % StatementBenchCustomers);
        const TDateTime date = shaped ? first + BenchShapeDay(i, invoices)
                               : open ? EncodeDate(2014, 4, 1) + i % 30
                                      : first + i % 400;
        const double total = double(1000 + (qint64(i) * 7919) % 100000) / 100;
        const QByteArray day = DateToIsoText(date).toLatin1(), due = DateToIsoText(date + 14).toLatin1();
        const QByteArray nr = QByteArray("A") + QByteArray::number(i);
        const QByteArray reference =
            open && !shaped ? StatementBenchReference(i - (invoices - StatementBenchOpen)).toLatin1()
                            : QByteArray("9") + QByteArray::number(i);
        sqlite3_bind_int(invoice, 1, i);
        text(invoice, 2, nr);
        text(invoice, 3, day);
        text(invoice, 4, day);
        text(invoice, 5, due);
        sqlite3_bind_int(invoice, 6, partner);
        sqlite3_bind_int(invoice, 7, eur);
        sqlite3_bind_double(invoice, 8, total);
        text(invoice, 9, reference);
        step(invoice);
        sqlite3_bind_int(paid, 1, i);
        text(paid, 2, due);
        sqlite3_bind_int(paid, 3, i);
        sqlite3_bind_double(paid, 4, total);
        sqlite3_bind_double(paid, 5, open ? 0 : total);
        sqlite3_bind_int(paid, 6, partner);
        sqlite3_bind_int(paid, 7, eur);
        text(paid, 8, nr);
        text(paid, 9, day);
        step(paid);
        if (open)
            continue;
        const QByteArray payday = DateToIsoText(date + 10).toLatin1();
        sqlite3_bind_int(payment, 1, i);
        text(payment, 2, QByteArray::number(i));
        text(payment, 3, payday);
        sqlite3_bind_double(payment, 4, total);
        sqlite3_bind_int(payment, 5, partner);
        sqlite3_bind_int(payment, 6, eur);
        text(payment, 7, QByteArray("BANK-") + QByteArray::number(i));
        step(payment);
        sqlite3_bind_int(line, 1, i);
        sqlite3_bind_int(line, 2, i);
        sqlite3_bind_int(line, 3, i);
        sqlite3_bind_double(line, 4, total);
        text(line, 5, payday);
        step(line);
    }
    tr.Commit();
    if (!indexed)
        for (const char* index :
             {"BIMPORTDETAILS_IDX_PAIDID", "BIMPORTDETAILS_IDX_BIMPORTID", "BIMPORT_IDX_ACCSERVICERREF",
              "PAYMENTS_IDX_BANKIMPORTREF", "INVOICES_IDX_REFERENCENR", "BILLS_IDX_REFERENCENR",
              "CONTACTS_IDX_REFERENCENR", "BPAYMENTS_IDX_REFERENCENR", "BPAYMENTDETAILS_IDX_PAIDID"})
            b.Db.Execute(QStringLiteral("drop index if exists %1").arg(QLatin1String(index)));
    b.Db.Execute(QStringLiteral("analyze"));
    return b;
}

// The statement: entry n pays open invoice n in full.
QByteArray StatementBenchFile(TStatementBench& b, int invoices, int entries)
{
    QString xml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document "
            "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><GrpHdr><MsgId>"
            "B</MsgId><CreDtTm>2014-06-01T08:00:00</CreDtTm></GrpHdr><Stmt><Id>1</Id><FrToDt><FrDtTm>"
            "2014-05-01T00:00:00</FrDtTm><ToDtTm>2014-05-31T23:59:59</ToDtTm></FrToDt><Acct><Id><IBAN>"
            "%1</IBAN></Id><Ccy>EUR</Ccy></Acct>")
            .arg(StatementBenchIban);
    const auto rows = b.Db.ExecuteRows(
        QStringLiteral("select p.TOTALSUM, c.Company from PAID p join CONTACTS c on c.AutoInc = "
                       "p.PARTNERID where p.ID > ? order by p.ID limit ?"),
        {invoices - StatementBenchOpen, entries});
    for (int n = 1; n <= entries; ++n) {
        const QVariantList& r = rows[size_t(n - 1)];
        QString payer = r[1].toString();
        if (n % 4 == 1)
            payer = payer.toUpper().remove(QStringLiteral(" OÜ"));
        else if (n % 2 == 0)
            payer = QStringLiteral("Payer %1").arg(n);
        xml += QStringLiteral(
                   "<Ntry><Amt Ccy=\"EUR\">%1</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BookgDt>"
                   "<Dt>2014-05-%2</Dt></BookgDt><AcctSvcrRef>S-%3</AcctSvcrRef><BkTxCd><Prtry><Cd>MK"
                   "</Cd></Prtry></BkTxCd><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>%4</Nm></Dbtr>"
                   "</RltdPties><RmtInf><Strd><CdtrRefInf><Ref>%5</Ref></CdtrRefInf></Strd></RmtInf>"
                   "</TxDtls></NtryDtls></Ntry>")
                   .arg(QString::number(r[0].toDouble(), 'f', 2))
                   .arg(10 + n % 20)
                   .arg(n)
                   .arg(payer, StatementBenchReference(n));
    }
    xml += QStringLiteral("</Stmt></BkToCstmrStmt></Document>");
    return xml.toUtf8();
}

// The fields of an entry that the least reading pulls: those the file gives.
struct TLeastEntry {
    QString AccServicerRef, CdtDbtInd, Status, Currency, BookingDate, TrxPrtryCode, DbtrName, ReferenceNr;
    double Amount = 0;
};

// The least reading of a statement: one stream pass over the bytes, each field taken by its element's
// name and its parent's, nothing searched, checked or converted beyond the amount.
std::vector<TLeastEntry> LeastStatementReading(const QByteArray& file)
{
    enum TParent { Other, Entry, BookingDate, Proprietary, Debtor, CreditorReference };
    std::vector<TLeastEntry> entries;
    std::vector<TParent> open;
    QXmlStreamReader xml(file);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const TParent parent = open.empty() ? Other : open.back();
        QString* field = nullptr;
        if (parent == Entry && !entries.empty()) {
            TLeastEntry& e = entries.back();
            if (name == QLatin1StringView("Amt")) {
                e.Currency = xml.attributes().value(QLatin1StringView("Ccy")).toString();
                e.Amount = xml.readElementText().toDouble();
                continue;
            }
            field = name == QLatin1StringView("AcctSvcrRef") ? &e.AccServicerRef
                    : name == QLatin1StringView("CdtDbtInd") ? &e.CdtDbtInd
                    : name == QLatin1StringView("Sts")       ? &e.Status
                                                             : nullptr;
        } else if (!entries.empty() && parent != Other) {
            TLeastEntry& e = entries.back();
            field = parent == BookingDate && name == QLatin1StringView("Dt")          ? &e.BookingDate
                    : parent == Proprietary && name == QLatin1StringView("Cd")        ? &e.TrxPrtryCode
                    : parent == Debtor && name == QLatin1StringView("Nm")             ? &e.DbtrName
                    : parent == CreditorReference && name == QLatin1StringView("Ref") ? &e.ReferenceNr
                                                                                      : nullptr;
        }
        if (field) {
            *field = xml.readElementText();
            continue;
        }
        if (name == QLatin1StringView("Ntry"))
            entries.emplace_back();
        open.push_back(name == QLatin1StringView("Ntry")         ? Entry
                       : name == QLatin1StringView("BookgDt")    ? BookingDate
                       : name == QLatin1StringView("Prtry")      ? Proprietary
                       : name == QLatin1StringView("Dbtr")       ? Debtor
                       : name == QLatin1StringView("CdtrRefInf") ? CreditorReference
                                                                 : Other);
    }
    return entries;
}

// The figures of the worklist both the import and the fair floor leave: the entries kept, their
// partners, names, amounts and matches, and the proposed lines with the items they settle and their
// labels. Ids of entries are left out: each run numbers its rows anew.
const char* const StatementTotalNames[] = {
    "entries",    "matched",        "partner ids",   "partner types", "currency ids", "name lengths",
    "debts sums", "credit amounts", "debit amounts", "others sums",   "lines",        "entries with lines",
    "items",      "documents",      "orders",        "label lengths", "line amounts"};

std::vector<double> StatementTotals(TDatabase& db)
{
    std::vector<double> totals;
    for (const char* sql :
         {"select count(*), total(MATCHVALUE), total(PARTNERID), total(PARTNERTYPE), total(CURRENCYID), "
          "total(length(PARTNERNAME)), total(SUMMA1), total(CDTAMOUNT), total(DBTAMOUNT), total(SUMMA2) "
          "from BIMPORT",
          "select count(*), count(distinct BIMPORTID), total(PAIDID), total(DOCUMENTID), total(BPAYMENTID), "
          "total(length(WDESC)), total(AMOUNT) from BIMPORTDETAILS"})
        for (const auto rows = db.ExecuteRows(QLatin1String(sql)); const QVariant& v : rows.front())
            totals.push_back(v.toDouble());
    return totals;
}

// The first figure in which the fair floor's worklist differs from the import's, empty when none does.
QString StatementTotalsDiffer(const std::vector<double>& import, const std::vector<double>& floor)
{
    for (size_t i = 0; i < import.size() && i < std::size(StatementTotalNames); ++i)
        if (std::abs(import[i] - floor[i]) > 0.004)
            return QStringLiteral("%1: import %2, fair floor %3")
                .arg(QLatin1String(StatementTotalNames[i]))
                .arg(import[i], 0, 'f', 2)
                .arg(floor[i], 0, 'f', 2);
    return {};
}

// A partner name as the matching compares it, in SQL: upper case, the company-form words dropped and
// the words joined. Each blank doubled and the name enclosed in blanks, every word stands between its
// own two, so a form word is taken out whole wherever it stands.
QString FairFloorNormalised(const QString& column)
{
    QString sql = QStringLiteral("(' ' || replace(upper(trim(%1)), ' ', '  ') || ' ')").arg(column);
    for (const char* form : {"AS", "OÜ", "MTÜ", "FIE", "SA", "KÜ", "OY"})
        sql = QStringLiteral("replace(%1, ' %2 ', '')").arg(sql, QString::fromUtf8(form));
    return QStringLiteral("substr(replace(%1, ' ', ''), 1, 255)").arg(sql);
}

// The customers' open items in the currency (bound first) that an entry may settle, with the rules
// of the import's list, every item that no proposed line settles yet.
const char* const FairFloorItems =
    "ITEMS as (select p.ID as PAIDID, p.INVOICEID as INVOICEID, p.PARTNERID as PARTNERID, trim(p.BILLNR) "
    "as NR, d.REFERENCENR as REF, p.DOCDATE as DOCDATE, p.DEADLINE as DEADLINE, round(coalesce(p.TOTALSUM, "
    "0) * 100) / 100 - round(coalesce(p.PAID, 0) * 100) / 100 as UNPAID from PAID p left join INVOICES d "
    "on d.ID = p.INVOICEID join CONTACTS c on c.AutoInc = p.PARTNERID where c.RELATIONTYPE = 0 and "
    "coalesce(c.ISTAXCOLLECTOR, 0) = 0 and p.BILLID = 0 and p.CURRENCYID = ?1 and ((d.CURRENCYID = ?1 "
    "and d.PARTNERID = p.PARTNERID) or p.INVOICEID = 0) and coalesce(p.TOTALSUM, 0) <> coalesce(p.PAID, "
    "0) and not exists (select 1 from BIMPORTDETAILS m where m.PAIDID = p.ID and m.MODULEID in ('I', "
    "'B')))";

// An item the entry e sees: dated on or before it (a prepayment whenever), and no payment line refers
// to it, or one with a document or an account, or one dated on or before the entry.
const char* const FairFloorSees =
    "(i.DOCDATE <= e.BOOKINGDATE or i.INVOICEID = 0) and (not exists (select 1 from PAYMENTDETAILS x "
    "where x.PAIDID = i.PAIDID and not (coalesce(x.MODULEID, '') = 'T' or (coalesce(x.MODULEID, '') = '' "
    "and coalesce(x.TAXENTRY, 0) <> 0))) or exists (select 1 from PAYMENTDETAILS x where x.PAIDID = "
    "i.PAIDID and not (coalesce(x.MODULEID, '') = 'T' or (coalesce(x.MODULEID, '') = '' and "
    "coalesce(x.TAXENTRY, 0) <> 0)) and (x.INVOICEID is distinct from 0 or x.ACCOUNTID is distinct from 0 "
    "or x.PAYMENTDATE <= e.BOOKINGDATE)))";

// The fair floor: what the import must do with the entries, in the least plain SQL, over the rows the
// least reading took: store them; drop those of another currency and those whose bank reference a
// bank payment or an earlier entry kept carries; find each one's customer by its name as given, by
// its name normalised, else by the one customer whose open items carry its reference number; propose
// the oldest open item of that customer with the reference and the amount, each item to the first
// entry only; and write the entries' partners, sides, sums and matches. The statement holds credits
// only, whose payment orders and descriptions are empty: their rules take no entry.
void FairStatementFloor(TStatementBench& b, const std::vector<TLeastEntry>& least)
{
    TDatabase& db = b.Db;
    for (const TLeastEntry& e : least)
        db.Execute(QStringLiteral("insert into BIMPORT (ACCSERVICERREF, DBTRNAME, CDTDBTIND, STATUS, AMOUNT, "
                                  "CURRENCY, BOOKINGDATE, TRXPRTRYCODE, REFERENCENR) values (?, ?, ?, ?, ?, "
                                  "?, ?, ?, ?)"),
                   {e.AccServicerRef, e.DbtrName, e.CdtDbtInd, e.Status, e.Amount, e.Currency, e.BookingDate,
                    e.TrxPrtryCode, e.ReferenceNr});
    db.Execute(QStringLiteral(
                   "delete from BIMPORT where trim(CURRENCY) <> ?1 COLLATE NOCASE or (trim(ACCSERVICERREF) "
                   "<> '' and (exists (select 1 from PAYMENTS p where p.BANKIMPORTREF = "
                   "trim(BIMPORT.ACCSERVICERREF) COLLATE NOCASE) or exists (select 1 from BIMPORT o where "
                   "o.ACCSERVICERREF = trim(BIMPORT.ACCSERVICERREF) COLLATE NOCASE and o.ID < BIMPORT.ID and "
                   "trim(o.CURRENCY) = ?1 COLLATE NOCASE)))"),
               {QStringLiteral("EUR")});
    db.Execute(
        QStringLiteral("update BIMPORT set PARTNERID = n.ID, PARTNERTYPE = 0 from (select "
                       "upper(trim(Company)) as K, min(AutoInc) as ID from CONTACTS where RELATIONTYPE "
                       "= 0 group by 1 having count(*) = 1) n where n.K = upper(trim(BIMPORT.DBTRNAME))"));
    db.Execute(QStringLiteral("update BIMPORT set PARTNERID = n.ID, PARTNERTYPE = 0 from (select %1 as K, "
                              "min(AutoInc) as ID from CONTACTS where RELATIONTYPE = 0 group by 1 having "
                              "count(*) = 1) n where BIMPORT.PARTNERID is null and n.K <> '' and n.K = %2")
                   .arg(FairFloorNormalised(QStringLiteral("Company")),
                        FairFloorNormalised(QStringLiteral("BIMPORT.DBTRNAME"))));
    db.Execute(
        QStringLiteral("with %1 update BIMPORT set PARTNERID = r.ID, PARTNERTYPE = 0, PARTNERNAME = "
                       "trim(c.Company) from (select e.ID as BID, min(i.PARTNERID) as ID from BIMPORT e "
                       "join ITEMS i on i.REF = trim(e.REFERENCENR) and %2 where e.PARTNERID is null and "
                       "trim(e.REFERENCENR) <> '' group "
                       "by e.ID having count(distinct i.PARTNERID) = 1) r join CONTACTS c on c.AutoInc "
                       "= r.ID where BIMPORT.ID = r.BID")
            .arg(QLatin1String(FairFloorItems), QLatin1String(FairFloorSees)),
        {b.Eur});
    db.Execute(
        QStringLiteral(
            "with %1, PICKED as (select e.ID as BID, i.*, row_number() over (partition by e.ID order by "
            "i.DEADLINE, i.PAIDID) as NTH from BIMPORT e join ITEMS i on i.PARTNERID = e.PARTNERID and i.REF "
            "= trim(e.REFERENCENR) and %2 and abs(round(i.UNPAID * 100)) = abs(round(e.AMOUNT * 100)) where "
            "e.PARTNERID is not null and "
            "round(e.AMOUNT * 100) <> 0) insert into BIMPORTDETAILS (BIMPORTID, MODULEID, AMOUNT, "
            "DOCUMENTID, BPAYMENTID, PAIDID, WDESC) select BID, 'I', round(UNPAID, 2), INVOICEID, 0, PAIDID, "
            "case when INVOICEID = 0 then 'Prepayment' else 'Invoice No. ' || NR end || ' (' || "
            "strftime('%d.%m.%Y', DOCDATE) || ')' from (select *, row_number() over (partition by PAIDID "
            "order by BID) as FIRST from PICKED where NTH = 1) where FIRST = 1")
            .arg(QLatin1String(FairFloorItems), QLatin1String(FairFloorSees)),
        {b.Eur});
    db.Execute(QStringLiteral(
                   "update BIMPORT set MATCHVALUE = exists (select 1 from BIMPORTDETAILS l where l.BIMPORTID "
                   "= BIMPORT.ID), SUMMA1 = (select round(sum(l.AMOUNT), 2) from BIMPORTDETAILS l where "
                   "l.BIMPORTID = BIMPORT.ID), SUMMA2 = case when PARTNERID is null then null else 0 end, "
                   "PARTNERID = coalesce(PARTNERID, 0), CURRENCYID = ?, CDTAMOUNT = AMOUNT, DBTAMOUNT = 0, "
                   "PARTNERNAME = coalesce(PARTNERNAME, trim(DBTRNAME))"),
               {b.Eur});
}

// The import as the window runs it on a file's bytes: read as a statement, then stored and matched.
// `readMs`, when given, gets the processor time of the reading from `start` on.
TBankImportOutcome ImportStatementBytes(TStatementBench& b, const QByteArray& file, double start = 0,
                                        double* readMs = nullptr)
{
    TXmlDocument doc;
    doc.LoadFromBuffer(file, QStringLiteral("statement.xml"), TXmlReadLimits{true, StatementFileMaxBytes});
    const TCamtRead read = ReadCamt(b.Db, doc, CamtKindOf(doc), QStringLiteral("EUR"));
    if (readMs)
        *readMs = StatementBenchCpuMs() - start;
    return ImportStatement(b.Db, read, QStringLiteral("s.xml"), QString());
}

// Reading, storing and matching; the worklist is cleared after each run outside the measure.
void BM_StatementImport(benchmark::State& state)
{
    const int invoices = int(state.range(0)), entries = int(state.range(1));
    const bool indexed = state.range(2) != 0;
    TStatementBench& b = StatementBench(invoices, indexed);
    const QByteArray file = StatementBenchFile(b, invoices, entries);
    const TStatementBenchMatching matching;
    double importMs = 0, floorMs = 0, fairMs = 0, readMs = 0, leastMs = 0;
    int matched = 0;
    for (auto _ : state) {
        double start = StatementBenchCpuMs();
        const TBankImportOutcome outcome = ImportStatementBytes(b, file, start, &readMs);
        importMs = StatementBenchCpuMs() - start;
        state.SetIterationTime(importMs / 1000);
        matched =
            b.Db.ExecuteScalar(QStringLiteral("select count(*) from BIMPORT where MATCHVALUE = 1")).toInt();
        if (outcome.Imported != entries || matched != entries)
            state.SkipWithError("not every entry was imported and matched");
        const std::vector<double> imported = StatementTotals(b.Db);
        ClearBankImport(b.Db, QString());

        // The least reading of the same bytes.
        start = StatementBenchCpuMs();
        const std::vector<TLeastEntry> least = LeastStatementReading(file);
        leastMs = StatementBenchCpuMs() - start;
        if (int(least.size()) != entries)
            state.SkipWithError("the least reading did not find every entry");

        // The SQL floor: those rows inserted and joined once to the open invoices by reference.
        start = StatementBenchCpuMs();
        {
            TTransaction scratch(b.Db);
            for (const TLeastEntry& e : least)
                b.Db.Execute(
                    QStringLiteral("insert into BIMPORT (ACCSERVICERREF, DBTRNAME, CDTDBTIND, AMOUNT, "
                                   "CURRENCY, BOOKINGDATE, REFERENCENR) values (?, ?, ?, ?, ?, ?, ?)"),
                    {e.AccServicerRef, e.DbtrName, e.CdtDbtInd, e.Amount, e.Currency, e.BookingDate,
                     e.ReferenceNr});
            benchmark::DoNotOptimize(b.Db.ExecuteRows(QStringLiteral(
                "select b.ID, p.ID from BIMPORT b join INVOICES d on d.REFERENCENR = b.REFERENCENR "
                "join PAID p on p.INVOICEID = d.ID where p.TOTALSUM - p.PAID = b.AMOUNT")));
            floorMs = StatementBenchCpuMs() - start;
            scratch.Rollback();
        }

        // The fair floor: the same worklist in plain SQL, its figures checked against the import's. Its
        // lookups are the indexes': a company without them is measured by the import alone.
        if (indexed) {
            TTransaction scratch(b.Db);
            start = StatementBenchCpuMs();
            FairStatementFloor(b, least);
            fairMs = StatementBenchCpuMs() - start;
            const QString differ = StatementTotalsDiffer(imported, StatementTotals(b.Db));
            scratch.Rollback();
            if (!differ.isEmpty()) {
                std::fprintf(stderr, "the fair floor's worklist differs from the import's: %s\n",
                             qPrintable(differ));
                state.SkipWithError("the fair floor's worklist differs from the import's");
            }
        }
    }
    state.counters["matched"] = matched;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio_to_floor"] = floorMs > 0 ? importMs / floorMs : 0;
    state.counters["read_ms"] = readMs;
    state.counters["least_read_ms"] = leastMs;
    state.counters["ratio_to_floor_and_least_read"] =
        floorMs + leastMs > 0 ? importMs / (floorMs + leastMs) : 0;
    if (indexed) {
        state.counters["fair_floor_ms"] = fairMs;
        state.counters["ratio_to_fair_floor"] = fairMs > 0 ? importMs / fairMs : 0;
        state.counters["ratio_to_fair_floor_and_least_read"] =
            fairMs + leastMs > 0 ? importMs / (fairMs + leastMs) : 0;
    }
    std::printf(
        "%d invoices, %d entries%s: import and matching %.0f ms (reading the file %.0f ms), plain SQL floor "
        "%.0f ms (processor time), ratio %.1f\n",
        invoices, entries, indexed ? "" : " (without the matching's indexes)", importMs, readMs, floorMs,
        floorMs > 0 ? importMs / floorMs : 0);
    std::printf(
        "    least reading of the file %.0f ms (reading the file %.1f times it); ratio to the SQL floor "
        "and the least reading together (%.0f ms) %.1f\n",
        leastMs, leastMs > 0 ? readMs / leastMs : 0, floorMs + leastMs,
        floorMs + leastMs > 0 ? importMs / (floorMs + leastMs) : 0);
    if (indexed)
        std::printf(
            "    fair SQL floor (the same worklist in plain SQL) %.0f ms, ratio %.1f; with the least reading "
            "(%.0f ms) %.1f\n",
            fairMs, fairMs > 0 ? importMs / fairMs : 0, fairMs + leastMs,
            fairMs + leastMs > 0 ? importMs / (fairMs + leastMs) : 0);

    // How the cost grows: twice the entries, and ten times the invoices, against the runs before.
    static std::map<std::tuple<int, int, bool>, double> totals;
    totals[{invoices, entries, indexed}] = importMs;
    const auto growth = [&](const char* what, int otherInvoices, int otherEntries) {
        const auto other = totals.find({otherInvoices, otherEntries, indexed});
        if (other != totals.end() && other->second > 0)
            std::printf("    %s: %.2f\n", what, importMs / other->second);
    };
    if (entries == 5000)
        growth("5,000 entries to 2,500", invoices, 2500);
    if (invoices == 100000)
        growth("100,000 invoices to 10,000", 10000, entries);
}
BENCHMARK(BM_StatementImport)
    ->Args({10000, 2500, 1})
    ->Args({10000, 5000, 1})
    ->Args({100000, 2500, 1})
    ->Args({100000, 5000, 1})
    ->Args({10000, 2500, 0})
    ->Args({100000, 2500, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One entry, in a company shaped as a real one of 10,000, 50,000 and 100,000 invoices (a tenth of them
// open): a credit from the customer with the most invoices, under the name the company knows, whose
// description names the open invoice it pays, without a reference number. Its floor: the same work in
// plain SQL (the entry stored, its customer found by the name, the invoice by its number among the
// customer's open items, the proposed line written and the entry marked matched), rolled back. The
// fastest of the runs in processor time; the growth is printed against the smaller companies.
void BM_StatementImportOneEntry(benchmark::State& state)
{
    const int invoices = int(state.range(0));
    TStatementBench& b = StatementBench(invoices, true, true);
    const QVariantList paid =
        b.Db.ExecuteRows(
                QStringLiteral("select p.TOTALSUM, c.Company, trim(p.BILLNR) from PAID p join CONTACTS c "
                               "on c.AutoInc = p.PARTNERID where p.PARTNERID = 100000 and p.PAID = 0 "
                               "order by p.ID desc limit 1"))
            .front();
    const QString amount = QString::number(paid[0].toDouble(), 'f', 2), payer = paid[1].toString(),
                  number = paid[2].toString();
    const QByteArray file =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document "
            "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt><GrpHdr><MsgId>"
            "B</MsgId><CreDtTm>2015-01-20T08:00:00</CreDtTm></GrpHdr><Stmt><Id>1</Id><FrToDt><FrDtTm>"
            "2015-01-01T00:00:00</FrDtTm><ToDtTm>2015-01-19T23:59:59</ToDtTm></FrToDt><Acct><Id><IBAN>"
            "%1</IBAN></Id><Ccy>EUR</Ccy></Acct><Ntry><Amt Ccy=\"EUR\">%2</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
            "<Sts>BOOK</Sts><BookgDt><Dt>2015-01-15</Dt></BookgDt><AcctSvcrRef>S-ONE</AcctSvcrRef><BkTxCd>"
            "<Prtry><Cd>MK</Cd></Prtry></BkTxCd><NtryDtls><TxDtls><RltdPties><Dbtr><Nm>%3</Nm></Dbtr>"
            "</RltdPties><RmtInf><Ustrd>Payment of invoice %4, thank you</Ustrd></RmtInf></TxDtls>"
            "</NtryDtls></Ntry></Stmt></BkToCstmrStmt></Document>")
            .arg(StatementBenchIban, amount, payer, number)
            .toUtf8();
    const TStatementBenchMatching matching;
    double importMs = 1e300, floorMs = 1e300;
    for (auto _ : state) {
        double start = StatementBenchCpuMs();
        {
            const TBankImportOutcome outcome = ImportStatementBytes(b, file);
            const double ms = StatementBenchCpuMs() - start;
            importMs = std::min(importMs, ms);
            state.SetIterationTime(ms / 1000);
            const int matched =
                b.Db.ExecuteScalar(QStringLiteral("select count(*) from BIMPORT b join BIMPORTDETAILS l on "
                                                  "l.BIMPORTID = b.ID where b.MATCHVALUE = 1"))
                    .toInt();
            if (outcome.Imported != 1 || matched != 1)
                state.SkipWithError("the entry was not imported and matched to its invoice");
            ClearBankImport(b.Db, QString());
        }
        TTransaction scratch(b.Db);
        start = StatementBenchCpuMs();
        b.Db.Execute(
            QStringLiteral("insert into BIMPORT (ACCSERVICERREF, DBTRNAME, CDTDBTIND, STATUS, AMOUNT, "
                           "CURRENCY, BOOKINGDATE, DESCRIPTION) values ('S-ONE', ?, 'CRDT', 'BOOK', ?, "
                           "'EUR', '2015-01-15', ?)"),
            {payer, amount.toDouble(), QStringLiteral("Payment of invoice %1, thank you").arg(number)});
        const int entry = int(b.Db.LastInsertId());
        const auto item = b.Db.ExecuteRows(
            QStringLiteral(
                "select c.AutoInc, p.ID, p.INVOICEID, p.TOTALSUM - p.PAID from CONTACTS c join PAID p "
                "on p.PARTNERID = c.AutoInc where upper(c.Company) = upper(?) and c.RELATIONTYPE = 0 "
                "and coalesce(p.TOTALSUM, 0) <> coalesce(p.PAID, 0) and trim(p.BILLNR) = ?"),
            {payer, number});
        if (item.size() == 1) {
            const QVariantList& r = item.front();
            b.Db.Execute(
                QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, AMOUNT, DOCUMENTID, "
                               "BPAYMENTID, PAIDID, WDESC) values (?, 'I', ?, ?, 0, ?, ?)"),
                {entry, r[3], r[2], r[1], QStringLiteral("Invoice No. %1").arg(number)});
            b.Db.Execute(QStringLiteral("update BIMPORT set MATCHVALUE = 1, PARTNERID = ?, PARTNERTYPE = 0, "
                                        "SUMMA1 = ?, CDTAMOUNT = AMOUNT, DBTAMOUNT = 0 where ID = ?"),
                         {r[0], r[3], entry});
        } else {
            state.SkipWithError("the floor did not find the invoice");
        }
        floorMs = std::min(floorMs, StatementBenchCpuMs() - start);
        scratch.Rollback();
    }
    state.counters["cpu_ms"] = importMs;
    state.counters["floor_cpu_ms"] = floorMs;
    state.counters["ratio_to_floor"] = floorMs > 0 ? importMs / floorMs : 0;
    std::printf("one entry, %d invoices (%d open): import and matching %.2f ms of processor time, plain SQL "
                "floor %.2f ms, ratio %.1f",
                invoices, invoices / 10, importMs, floorMs, floorMs > 0 ? importMs / floorMs : 0);
    static std::map<int, std::pair<double, double>> runs;
    runs[invoices] = {importMs, floorMs};
    for (const int other : {invoices / 2, invoices / 10})
        if (const auto before = runs.find(other); before != runs.end() && other != invoices) {
            std::printf("; %d to %d invoices: import %.2f times, floor %.2f times", invoices, other,
                        importMs / before->second.first, floorMs / before->second.second);
            state.counters[other == invoices / 2 ? "cpu_growth_vs_half" : "cpu_growth_vs_tenth"] =
                importMs / before->second.first;
        }
    std::printf("\n");
    std::fflush(stdout);
}
BENCHMARK(BM_StatementImportOneEntry)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// Reading alone, repeated so that its figure holds still: the reader (loading the document and reading
// the statement) and the least reading of the same 5,000 entries, in processor time.
void BM_StatementFileReading(benchmark::State& state)
{
    const bool least = state.range(0) != 0;
    TStatementBench& b = StatementBench(10000, true);
    const QByteArray file = StatementBenchFile(b, 10000, 5000);
    for (auto _ : state) {
        const double start = StatementBenchCpuMs();
        if (least) {
            benchmark::DoNotOptimize(LeastStatementReading(file).size());
        } else {
            TXmlDocument doc;
            doc.LoadFromBuffer(file, QStringLiteral("statement.xml"),
                               TXmlReadLimits{true, StatementFileMaxBytes});
            benchmark::DoNotOptimize(
                ReadCamt(b.Db, doc, CamtKindOf(doc), QStringLiteral("EUR")).Entries.size());
        }
        state.SetIterationTime((StatementBenchCpuMs() - start) / 1000);
    }
    state.SetLabel(least ? "least reading" : "the reader");
}
BENCHMARK(BM_StatementFileReading)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
