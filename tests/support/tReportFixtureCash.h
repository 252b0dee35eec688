/*
 * Builds cash-flow data directly in the database of a report company: the constructor replaces the
 * lines of report 2, then adds accounts, cash places, partners and a tax rate. Document and
 * Payment turn their lines into balanced entries and hand them to Batch, which writes the journal
 * rows and returns their ids. A document comes first where a payment settles it, since the payment
 * line needs its Id and PaidId. New accounts go into the maps of the shared TReportCompany, but
 * the entries are not added to its Posted, so its Sum does not see them.
 */
#pragma once
// The report company with a cash-flow layout and the documents that move money: a cash desk and a
// bank on the cash line " RAHA", a second bank on "PUUDUB", revenue, expense, tax, loan and excluded
// ("EI") accounts on lines of their own, a customer and a vendor, and builders for invoices, bills
// and payment documents posted as the saves post them (the debt entry marked, the payment entries
// tied to their payment line). A test builds the movements it needs and sums them itself.
//
// Layout 2: " RAHA", "EI" (never), "PUUDUB", S sales, E expenses, T tax, L loans, R receivables and
// payables, F = #S+#E.

#include "tests/support/tReportFixtureStatements.h"

#include <vector>

// Keeps a reference to the company and changes its database, so the company must outlive this
// object.
class TCashFlowBooks {
public:
    explicit TCashFlowBooks(TReportCompany& c) : C(c)
    {
        TDatabase& db = c.Db();
        db.Execute(QStringLiteral("DELETE FROM REPORTDESCS WHERE REPORTID = 2"));
        // Detaches the accounts the company already had, so that a posting on 9A1 or 9R1 carries
        // no link to a line of the layout replaced here. Zero is also what Account writes for an
        // account without a line.
        db.Execute(QStringLiteral("UPDATE ACCOUNTS SET CASHFLOWID = 0"));
        // The lines must exist before the accounts, because Account looks up the line id by its
        // number in Line, and the lookup throws for a number that was not added. The leading space
        // in " RAHA" is part of the key.
        Line[QStringLiteral(" RAHA")] = AddStatementLine(db, 2, QStringLiteral(" RAHA"), 2);
        Line[QStringLiteral("EI")] = AddStatementLine(db, 2, QStringLiteral("EI"), 2, {}, 5);
        Line[QStringLiteral("PUUDUB")] = AddStatementLine(db, 2, QStringLiteral("PUUDUB"), 2);
        for (const char* nr : {"S", "E", "T", "L", "R"})
            Line[QLatin1String(nr)] = AddStatementLine(db, 2, QLatin1String(nr), 2);
        Line[QStringLiteral("F")] = AddStatementLine(db, 2, QStringLiteral("F"), 3, QStringLiteral("#S+#E"));

        // The accounts in turn come before the cash desk, the banks and the contacts, which store
        // account ids.
        Account(QStringLiteral("KC"), 0, QStringLiteral(" RAHA"));  // cash desk
        Account(QStringLiteral("KB"), 0, QStringLiteral(" RAHA"));  // bank
        Account(QStringLiteral("KX"), 0, QStringLiteral("PUUDUB")); // bank outside the cash
        Account(QStringLiteral("KR"), 2, QStringLiteral("S"));
        Account(QStringLiteral("KR2"), 2, QStringLiteral("S"));
        Account(QStringLiteral("KE"), 3, QStringLiteral("E"));
        Account(QStringLiteral("KV"), 1, QStringLiteral("T"));
        Account(QStringLiteral("KL"), 1, QStringLiteral("L"));
        Account(QStringLiteral("KI"), 3, QStringLiteral("EI"));
        Account(QStringLiteral("KD"), 0, QStringLiteral("R")); // receivables
        Account(QStringLiteral("KP"), 1, QStringLiteral("R")); // payables
        Account(QStringLiteral("KN"), 3, QString());           // no cash-flow line

        db.Execute(QStringLiteral("INSERT INTO CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) VALUES "
                                  "('Till', ?, ?, 1, 1)"),
                   {c.Account.at(QStringLiteral("KC")), c.Eur});
        CashDesk = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO BANK (BANKNAME, ACCOUNTID, CURRENCYID) VALUES ('Bank', ?, ?)"),
                   {c.Account.at(QStringLiteral("KB")), c.Eur});
        Bank = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("INSERT INTO BANK (BANKNAME, ACCOUNTID, CURRENCYID) VALUES ('Deposit', ?, ?)"),
            {c.Account.at(QStringLiteral("KX")), c.Eur});
        OtherBank = int(db.LastInsertId());
        Customer = Contact(QStringLiteral("Buyer"), 0);
        Vendor = Contact(QStringLiteral("Seller"), 1);
        db.Execute(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX) VALUES ('20', 'VAT 20', 20)"));
        Vat20 = int(db.LastInsertId());
    }

    TReportCompany& C;
    std::map<QString, int> Line;
    int CashDesk = 0, Bank = 0, OtherBank = 0, Customer = 0, Vendor = 0, Vat20 = 0;

    // Finds the accounts added here as well as those of the report company, since both are kept in
    // the same map; an unknown code throws.
    int Acc(const char* code) const { return C.Account.at(QLatin1String(code)); }

    // One journal entry before it is written. Account is a borrowed pointer, so the text must live
    // until Batch has run, as a string literal does. Currency, Rate and Memo are not constructor
    // arguments and are set afterwards where needed; Currency 0 means the base currency on the
    // date of the batch.
    struct TEntry {
        TEntry(const char* account, double debit, double credit, bool debt = false,
               bool invoicePayment = false, int detailId = 0)
            : Account(account), Debit(debit), Credit(credit), Debt(debt), InvoicePayment(invoicePayment),
              DetailId(detailId)
        {
        }
        const char* Account;
        double Debit = 0, Credit = 0;
        bool Debt = false, InvoicePayment = false;
        int DetailId = 0;
        int Currency = 0;
        double Rate = 1;
        QString Memo;
    };
    // A batch of a module with its entries; the ids of the entries in order.
    int Batch(const char* module, TDateTime date, const std::vector<TEntry>& entries,
              std::vector<int>* ids = nullptr, const QString& document = {})
    {
        TDatabase& db = C.Db();
        // The values in braces are evaluated from left to right, so the number is raised before
        // the default document name reads it: the first batch gets NR 1001 and document "X1001".
        db.Execute(
            QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, METADATAID, MODULEID, "
                           "CURRENCYID, CURRENCYRATE, ISDELETED) VALUES (?, ?, ?, ?, 0, ?, ?, 1, 0)"),
            {C.BatchCode, ++FNr, document.isEmpty() ? QStringLiteral("X%1").arg(FNr) : document,
             DateToIsoText(date), QLatin1String(module), C.Base(date)});
        const int batch = int(db.LastInsertId());
        int n = 0;
        for (const TEntry& e : entries) {
            db.Execute(QStringLiteral(
                           "INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                           "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, ISDEBT, "
                           "ISINVOICEPAYMENT, DETAILID) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {batch, ++n, Acc(e.Account), e.Currency ? e.Currency : C.Base(date), e.Rate, e.Debit,
                        e.Credit, e.Debit, e.Credit, e.Memo, e.Debt ? 1 : 0, e.InvoicePayment ? 1 : 0,
                        e.DetailId});
            // The id has to be read before the next insert replaces it. Ids are appended without
            // clearing the vector, so a caller that counts positions from 0 must pass an empty
            // one.
            if (ids)
                ids->push_back(int(db.LastInsertId()));
        }
        return batch;
    }

    // Net and Vat are amounts in the currency of the document, and Vat is not a percentage: a net
    // of 100 at 20 % is given as 100 and 20.
    struct TDocLine {
        TDocLine(const char* account, double net, double vat = 0, const QString& description = {})
            : Account(account), Net(net), Vat(vat), Description(description)
        {
        }
        const char* Account;
        double Net;
        double Vat = 0;
        QString Description;
    };
    // Id is the invoice or bill and PaidId its open item in PAID; a payment line that settles the
    // document takes both. Total includes VAT and stays in the document's currency.
    struct TDocument {
        int Id = 0, PaidId = 0, BatchId = 0;
        double Total = 0;
    };
    // An invoice (or a bill) in base currency unless a currency and rate are given: net lines on their
    // accounts, the VAT on KV, the debt on KD (KP); paid on the spot at the cash desk for cashPayment.
    TDocument Document(bool bill, TDateTime date, const std::vector<TDocLine>& lines, double cashPayment = 0,
                       int currency = 0, double rate = 1)
    {
        TDatabase& db = C.Db();
        TDocument d;
        double vat = 0;
        for (const TDocLine& l : lines) {
            d.Total += l.Net + l.Vat;
            vat += l.Vat;
        }
        // The entries are in base amounts, so the document's figures are multiplied by the rate.
        // An invoice of net 100 and VAT 20 at rate 0.8 credits the line account 80 and KV 16 and
        // debits KD 96; a bill has the same amounts on the opposite sides, with KP for the debt.
        std::vector<TEntry> entries;
        for (const TDocLine& l : lines)
            entries.push_back(bill ? TEntry{l.Account, l.Net * rate, 0} : TEntry{l.Account, 0, l.Net * rate});
        // VAT is posted as one sum for the document, and no KV entry is made when that sum is
        // zero.
        if (vat != 0)
            entries.push_back(bill ? TEntry{"KV", vat * rate, 0} : TEntry{"KV", 0, vat * rate});
        const char* debt = bill ? "KP" : "KD";
        entries.push_back(bill ? TEntry{debt, 0, d.Total * rate, true}
                               : TEntry{debt, d.Total * rate, 0, true});
        // The cash payment adds a pair that balances by itself. Of an invoice of 120 with 50 paid
        // at rate 1, KC is debited 50 and KD credited 50, which leaves 70 on KD. Both KD entries
        // are marked as debt.
        if (cashPayment != 0) {
            entries.push_back(bill ? TEntry{"KC", 0, cashPayment * rate}
                                   : TEntry{"KC", cashPayment * rate, 0});
            entries.push_back(bill ? TEntry{debt, cashPayment * rate, 0, true}
                                   : TEntry{debt, 0, cashPayment * rate, true});
        }
        // A currency of 0 is passed on as it is, and Batch replaces it by the base currency of the
        // date.
        for (TEntry& e : entries) {
            e.Currency = currency;
            e.Rate = rate;
        }
        // The batch is posted before the document row, which needs its id and reuses the number it
        // has just taken from FNr for NR and BILLNR.
        d.BatchId = Batch(bill ? "O" : "M", date, entries);
        const QString table = bill ? QStringLiteral("BILLS") : QStringLiteral("INVOICES");
        db.Execute(QStringLiteral(
                       "INSERT INTO %1 (BATCHID, NR, DOCDATE, TRANSDATE, PARTNERID, CURRENCYID, "
                       "CURRENCYRATE, CASHPAYMENT, CASHID, TOTALSUM, BILLNR) VALUES (?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?)")
                       .arg(table),
                   {d.BatchId, FNr, DateToIsoText(date), DateToIsoText(date), bill ? Vendor : Customer,
                    currency ? currency : C.Base(date), rate, cashPayment, CashDesk, d.Total,
                    QStringLiteral("N%1").arg(FNr)});
        d.Id = int(db.LastInsertId());
        // LSUM takes the net amount and LTAXSUM the amount with VAT, so a line of 100 and 20 is
        // stored as 100 and 120. With a quantity of 1 the price equals the net sum.
        for (const TDocLine& l : lines)
            db.Execute(
                QStringLiteral("INSERT INTO %1 (%2, ACCOUNTID, DESCRIPTION, LSUM, LTAXSUM, TAXID, QUANTITY, "
                               "PRICE) VALUES (?, ?, ?, ?, ?, ?, 1, ?)")
                    .arg(bill ? QStringLiteral("BILLDETAILS") : QStringLiteral("INVOICEDETAILS"),
                         bill ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID")),
                {d.Id, Acc(l.Account), l.Description.isEmpty() ? QStringLiteral("Line") : l.Description,
                 l.Net, l.Net + l.Vat, Vat20, l.Net});
        // The open item names either an invoice or a bill and has 0 in the other column. Its sum
        // is the whole total, even when part was paid in cash; that part stands in CASHPAYMENT of
        // the document.
        db.Execute(
            QStringLiteral("INSERT INTO PAID (INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID, DOCDATE) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {bill ? 0 : d.Id, bill ? d.Id : 0, d.Total, bill ? Vendor : Customer,
             currency ? currency : C.Base(date), DateToIsoText(date)});
        d.PaidId = int(db.LastInsertId());
        return d;
    }

    // A payment line: an invoice ('I') or bill ('B') paid, a tax settlement ('T'), or (no module) an
    // amount on an account. Summa is in the open item's currency, positive as the document states it.
    struct TPayLine {
        // A line without a module or with 'T' must name an account, because its entry is posted
        // there. For 'I' and 'B' the account is ignored in favour of KD or KP.
        TPayLine(const QString& module, int invoiceId, int paidId, const char* account, double summa,
                 const QString& description = QStringLiteral("Payment line"))
            : Module(module), InvoiceId(invoiceId), PaidId(paidId), Account(account), Summa(summa),
              Description(description)
        {
        }
        QString Module;
        int InvoiceId = 0, PaidId = 0;
        const char* Account = nullptr;
        double Summa = 0;
        QString Description;
        int EntryId = 0; // set by Payment
        int Id = 0;
    };
    // A payment document through a bank (bankId) or the cash desk (bankId 0), money in when incoming.
    int Payment(TDateTime date, int bankId, bool incoming, std::vector<TPayLine>& lines, int partner,
                const QString& batchInfo = {}, double rate = 1)
    {
        TDatabase& db = C.Db();
        const char* money = bankId == Bank ? "KB" : bankId == OtherBank ? "KX" : "KC";
        // The payment row is written without its batch, because the rows depend on each other in a
        // ring: the lines need the payment id, the entries need the line ids, and the batch id is
        // known last. DOCNO uses FNr + 1, the number Batch will take below, so nothing between may
        // raise FNr.
        db.Execute(QStringLiteral("INSERT INTO PAYMENTS (BANKID, CASHID, DATE, DOCNO, PARTNERID, CURRENCYID, "
                                  "CURRENCYRATE, BATCHINFO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {bankId, bankId ? 0 : CashDesk, DateToIsoText(date), QStringLiteral("P%1").arg(FNr + 1),
                    partner, C.Base(date), rate, batchInfo.isEmpty() ? QVariant() : QVariant(batchInfo)});
        const int payment = int(db.LastInsertId());
        std::vector<TEntry> entries;
        for (TPayLine& l : lines) {
            db.Execute(
                QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, MODULEID, INVOICEID, PAIDID, "
                               "ACCOUNTID, SUMMA, DESCRIPTION, PAYMENTDATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {payment, l.Module.isEmpty() ? QVariant() : QVariant(l.Module), l.InvoiceId, l.PaidId,
                 l.Account && l.Module.isEmpty() ? Acc(l.Account) : 0, l.Summa, l.Description,
                 DateToIsoText(date)});
            l.Id = int(db.LastInsertId());
            // The sign of Summa is kept and the direction comes from incoming alone. An invoice
            // line of 120 coming in at rate 1 credits KD 120 and debits the money account 120; a
            // bill line of 60 going out debits KP 60 and credits the money account 60.
            const double base = l.Summa * rate;
            const char* other = l.Module == QLatin1String("I")   ? "KD"
                                : l.Module == QLatin1String("B") ? "KP"
                                                                 : l.Account;
            const bool invoicePayment = l.Module == QLatin1String("I") || l.Module == QLatin1String("B");
            // The line's entry first, then the money.
            entries.push_back(incoming ? TEntry{other, 0, base, false, invoicePayment, l.Id}
                                       : TEntry{other, base, 0, false, invoicePayment, l.Id});
            // The money entry belongs to the document, not to a line.
            entries.push_back(incoming ? TEntry{money, base, 0} : TEntry{money, 0, base});
        }
        std::vector<int> ids;
        const int batch = Batch(bankId ? "B" : "C", date, entries, &ids);
        db.Execute(QStringLiteral("UPDATE PAYMENTS SET BATCHID = ? WHERE ID = ?"), {batch, payment});
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i].EntryId = ids[2 * i];
            db.Execute(QStringLiteral("UPDATE PAYMENTDETAILS SET ENTRYID = ? WHERE ID = ?"),
                       {lines[i].EntryId, lines[i].Id});
            // The line's entry gets its own id as FIRSTID, which can be written only once the
            // entry exists. The money entry gets neither this nor a DETAILID.
            db.Execute(QStringLiteral("UPDATE ENTRIES SET FIRSTID = ? WHERE ID = ?"),
                       {lines[i].EntryId, lines[i].EntryId});
        }
        return payment;
    }

private:
    // Also enters the account in the company's Account and Type maps, which is how Acc finds it
    // later.
    void Account(const QString& code, int type, const QString& line)
    {
        TDatabase& db = C.Db();
        db.Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED, CASHFLOWID, "
                           "REPORTDESCID) VALUES (?, ?, ?, 0, 0, ?, -1)"),
            {code, QStringLiteral("Account ") + code, type, line.isEmpty() ? 0 : Line.at(line)});
        C.Account[code] = int(db.LastInsertId());
        C.Type[code] = type;
    }
    int Contact(const QString& name, int relation)
    {
        C.Db().Execute(
            QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE, CACCOUNTID, VACCOUNTID) VALUES "
                           "(?, ?, ?, ?)"),
            {name, relation, Acc("KD"), Acc("KP")});
        return int(C.Db().LastInsertId());
    }
    // Shared by the batches, documents and payments. Starting at 1000 keeps these numbers above
    // the small ones the report company gives its own batches by counting its posted entries.
    int FNr = 1000;
};
