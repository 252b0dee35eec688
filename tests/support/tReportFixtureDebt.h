#pragma once
// The report company grown by partners, invoices, bills, tax debts, payments and their lines, written
// in the columns their saves write (current or archived). Every document and payment line is kept
// here too, so a test computes open amounts as plain sums rather than through the program.

#include "tests/support/tReportFixture.h"

#include <QString>
#include <map>
#include <utility>

struct TDebtDocument {
    int PaidId = 0;
    int DocId = 0;
    bool Bill = false, Tax = false, Archived = false;
    int Partner = 0, Currency = 0;
    TDateTime Date = 0, Deadline = 0;
    double Total = 0, Cash = 0;
};

struct TDebtLine {
    int PaidId = 0; // the open item it names
    bool Prepayment = false;
    bool Making = false; // the "###" line of a prepayment
    TDateTime Date = 0;
    double Summa = 0;
    bool Tax = false; // names a tax item (their ids are apart from the others')
};

class TDebtCompany {
public:
    explicit TDebtCompany(TReportCompany& company) : C(company) {}

    TDatabase& Db() { return C.Db(); }

    int Group(const QString& code, int type = 2)
    {
        Db().Execute(QStringLiteral("INSERT INTO GROUPS (CODE, INFO, TYPEID) VALUES (?, ?, ?)"),
                     {code, code, type});
        return int(Db().LastInsertId());
    }

    int Partner(const QString& name, int relationType, int group = 0)
    {
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, GROUPID) "
                                    "VALUES (?, ?, ?, ?)"),
                     {name.left(15), name, relationType, group ? QVariant(group) : QVariant()});
        return int(Db().LastInsertId());
    }

    // An invoice (or a bill) with its open item; an archived one goes to the archive tables.
    TDebtDocument Document(int partner, TDateTime date, TDateTime deadline, double total, bool bill = false,
                           double cash = 0, int currency = 0, bool archived = false)
    {
        TDebtDocument d;
        d.Bill = bill;
        d.Archived = archived;
        d.Partner = partner;
        d.Currency = currency ? currency : C.Eur;
        d.Date = date;
        d.Deadline = deadline;
        d.Total = total;
        d.Cash = cash;
        const QString table = QLatin1String(bill ? "BILLS" : "INVOICES") + Suffix(archived);
        const QString nr = QStringLiteral("%1-%2").arg(bill ? "B" : "I").arg(++FNumber);
        d.DocId = NextId(table, archived);
        Db().Execute(QStringLiteral("INSERT INTO %1 (%2 BILLNR, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, "
                                    "TOTALSUM, CASHPAYMENT) VALUES (%3 ?, ?, ?, ?, ?, ?, ?)")
                         .arg(table, archived ? QStringLiteral("ID,") : QString(),
                              archived ? QStringLiteral("?,") : QString()),
                     Values(archived, d.DocId,
                            {nr, DateToIsoText(date), Deadline(deadline), partner, d.Currency, total, cash}));
        if (!archived)
            d.DocId = int(Db().LastInsertId());
        d.PaidId =
            OpenItem(archived, bill ? 0 : d.DocId, bill ? d.DocId : 0, deadline, total, partner, d.Currency);
        Documents.push_back(d);
        return d;
    }

    // A tax debt: a journal entry on a tax account in a batch of the date, and its open item.
    TDebtDocument TaxDebt(int collector, TDateTime date, TDateTime deadline, double total, int batchCode = 0)
    {
        TReportEntry debit, credit;
        debit.Account = QStringLiteral("9C1");
        debit.Debit = total;
        credit.Account = QStringLiteral("9L1");
        credit.Credit = total;
        debit.Date = date;
        debit.BatchCode = batchCode;
        const int batch = C.Batch({debit, credit});
        const int entry =
            Db().ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM ENTRIES WHERE BATCHID = ?"), {batch})
                .toInt();
        Db().Execute(QStringLiteral("UPDATE ENTRIES SET TAXENTRY = 1 WHERE ID = ?"), {entry});
        Db().Execute(QStringLiteral("INSERT INTO PAID2 (DEADLINE, PARENTID, TOTALSUM, CURRENCYID, BILLNR, "
                                    "PARTNERID, DETAILID, MODULE) VALUES (?, ?, ?, ?, ?, ?, ?, 'G')"),
                     {Deadline(deadline), batch, total, C.Eur, QStringLiteral("T-%1").arg(++FNumber),
                      collector, entry});
        TDebtDocument d;
        d.Tax = true;
        d.PaidId = int(Db().LastInsertId());
        d.DocId = entry;
        d.Partner = collector;
        d.Currency = C.Eur;
        d.Date = date;
        d.Deadline = deadline;
        d.Total = total;
        Documents.push_back(d);
        return d;
    }

    int Payment(TDateTime date, double summa, int partner, bool archived = false)
    {
        const QString table = QStringLiteral("PAYMENTS") + Suffix(archived);
        const int id = NextId(table, archived);
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (%2 DOCNO, \"DATE\", SUMMA, PARTNERID, CURRENCYID) "
                           "VALUES (%3 ?, ?, ?, ?, ?)")
                .arg(table, archived ? QStringLiteral("ID,") : QString(),
                     archived ? QStringLiteral("?,") : QString()),
            Values(archived, id,
                   {QStringLiteral("P-%1").arg(++FNumber), DateToIsoText(date), summa, partner, C.Eur}));
        return archived ? id : int(Db().LastInsertId());
    }

    // A settlement line of a document: module 'I', 'B' or 'T' (an empty module as given).
    void Settle(const TDebtDocument& d, TDateTime date, double summa, bool archived = false,
                const QString& module = QString::fromLatin1("?"))
    {
        const QString m =
            module == QLatin1String("?") ? QString::fromLatin1(d.Tax ? "T" : (d.Bill ? "B" : "I")) : module;
        const int payment = Payment(date, d.Bill || d.Tax ? -summa : summa, d.Partner, archived);
        Line(archived, payment, d.Tax ? 0 : d.DocId, d.PaidId, m.isEmpty() ? QVariant() : QVariant(m), summa,
             date, d.Tax, QStringLiteral("Payment"), 1);
        // An empty module counts in the archive only (bills); the plain sum mirrors that.
        const bool counts = !(m.isEmpty() && !archived);
        if (counts)
            Lines.push_back({d.PaidId, false, false, date, summa, d.Tax});
    }

    // A prepayment of a partner recorded by a payment of the date (received: money came in); its open
    // item has no deadline unless given.
    int Prepayment(int partner, TDateTime date, double amount, bool received, TDateTime deadline = 0,
                   bool tax = false)
    {
        int item = 0;
        if (tax) {
            Db().Execute(
                QStringLiteral("INSERT INTO PAID2 (DEADLINE, PARENTID, TOTALSUM, CURRENCYID, PARTNERID, "
                               "MODULE) VALUES (?, 0, ?, ?, ?, 'G')"),
                {Deadline(deadline), amount, C.Eur, partner});
            item = int(Db().LastInsertId());
        } else
            item = OpenItem(false, 0, 0, deadline, amount, partner, C.Eur);
        const int payment = Payment(date, received ? amount : -amount, partner);
        Line(false, payment, 0, item, QVariant(), amount, date, tax, QStringLiteral("###advance"), 0);
        if (!tax) // the plain sums leave tax prepayments to their own test
            Prepayments[item] = {partner, deadline};
        Lines.push_back({item, true, true, date, amount, tax});
        return item;
    }

    // A use of a prepayment: a line naming it without "###".
    void Use(int prepayment, TDateTime date, double summa, bool tax = false)
    {
        const int payment = Payment(date, 0, Prepayments[prepayment].first);
        Line(false, payment, 0, prepayment, QVariant(), summa, date, tax, QStringLiteral("use"), 0);
        Lines.push_back({prepayment, true, false, date, summa, tax});
    }

    // The plain sums: the open amount of each document and prepayment at D, by partner and currency
    // code (only items the report lists: a document settled to the cent drops out).
    std::map<std::pair<int, int>, double> OpenAt(TDateTime d, bool taxToo = true) const
    {
        std::map<std::pair<int, int>, double> open;
        for (const TDebtDocument& doc : Documents) {
            if (doc.Date > d || (doc.Tax && !taxToo))
                continue;
            double paid = 0;
            for (const TDebtLine& l : Lines)
                if (!l.Prepayment && l.PaidId == doc.PaidId && l.Tax == doc.Tax && l.Date <= d)
                    paid += l.Summa;
            const auto cents = [](double x) { return std::llround(x * 100); };
            if (cents(doc.Total) == cents(paid) || cents(doc.Total) == cents(doc.Cash) ||
                cents(doc.Total) == cents(paid) + cents(doc.Cash))
                continue;
            open[{doc.Partner, doc.Currency}] += doc.Total - paid - doc.Cash;
        }
        for (const auto& [item, p] : Prepayments) {
            if (p.second != 0 && p.second > d)
                continue;
            double made = 0, used = 0;
            for (const TDebtLine& l : Lines)
                if (l.Prepayment && !l.Tax && l.PaidId == item && l.Date <= d)
                    (l.Making ? made : used) += l.Summa;
            if (std::llround(-made * 100) != std::llround(used * 100))
                open[{p.first, C.Eur}] += -made - used;
        }
        return open;
    }

    TReportCompany& C;
    std::vector<TDebtDocument> Documents;
    std::vector<TDebtLine> Lines;
    std::map<int, std::pair<int, TDateTime>> Prepayments; // item: partner, deadline

private:
    static QString Suffix(bool archived) { return archived ? QStringLiteral("_ARCHIVE") : QString(); }
    static QVariant Deadline(TDateTime d) { return d == 0 ? QVariant() : QVariant(DateToIsoText(d)); }
    static QVariantList Values(bool archived, int id, QVariantList values)
    {
        if (archived)
            values.prepend(id);
        return values;
    }
    // Archived rows keep the ids they had; they are taken from far above the current ones.
    int NextId(const QString&, bool archived) { return archived ? 900000 + (++FArchiveId) : 0; }

    int OpenItem(bool archived, int invoice, int bill, TDateTime deadline, double total, int partner,
                 int currency)
    {
        const int id = NextId(QString(), archived);
        Db().Execute(
            QStringLiteral("INSERT INTO PAID%1 (%2 DEADLINE, INVOICEID, BILLID, TOTALSUM, PARTNERID, "
                           "CURRENCYID) VALUES (%3 ?, ?, ?, ?, ?, ?)")
                .arg(Suffix(archived), archived ? QStringLiteral("ID,") : QString(),
                     archived ? QStringLiteral("?,") : QString()),
            Values(archived, id, {Deadline(deadline), invoice, bill, total, partner, currency}));
        return archived ? id : int(Db().LastInsertId());
    }

    void Line(bool archived, int payment, int invoice, int paid, const QVariant& module, double summa,
              TDateTime date, bool tax, const QString& description, int account)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS%1 (%2 PAYMENTID, INVOICEID, PAIDID, ACCOUNTID, "
                           "MODULEID, SUMMA, PAYMENTDATE, TAXENTRY, DESCRIPTION) "
                           "VALUES (%3 ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(Suffix(archived), archived ? QStringLiteral("ID,") : QString(),
                     archived ? QStringLiteral("?,") : QString()),
            Values(archived, ++FLineId,
                   {payment, invoice, paid, account, module, summa, DateToIsoText(date), tax ? 1 : 0,
                    description}));
    }

    int FNumber = 0;
    int FArchiveId = 0;
    int FLineId = 500000;
};
