/*
 * The constructor seeds the company database with accounts, contacts, a tax, articles and
 * settings, and Make then saves documents and payments on top of them. A document's save fills
 * working tables in the memory schema, calls the program's own save on them and returns the stored
 * id. A payment finds the open item it settles through that id, so its document has to be saved
 * first. The ids stay in public fields for the test to use. A failed save is reported through a
 * gtest expectation and the month goes on, so one failure may bring others after it.
 */
#pragma once
// A month of every kind made through the editors' own saves, so that the archive is tried on what the
// program really writes: an invoice with a stock line split to a project, paid by a bank payment; a
// bill paid by a cash payment; a journal transaction with a tax obligation, settled by a bank payment
// to the tax collector; and a customer's prepayment that is not used yet. Each save runs on the
// working copies as its window fills them.

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "documents/purchases/uBillSave.h"
#include "documents/purchases/uBillWorking.h"
#include "documents/sales/uInvoiceLines.h"
#include "documents/sales/uInvoiceSave.h"
#include "documents/sales/uInvoiceWorking.h"
#include "ledger/uJournalSave.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uTaxObligations.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPayment.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "tests/books/payments/tPaymentSaveSupport.h"

#include <gtest/gtest.h>
#include <memory>

// The database is held by reference and used again in the destructor, so it must outlive this
// object. An id of 0 means that the row has not been made yet.
class TArchiveSavedMonth {
public:
    // Accounts come first, because the settings, the tax, the contacts, the bank, the till and the
    // stock article all store their ids.
    explicit TArchiveSavedMonth(TDatabase& db) : FDb(db)
    {
        // The currencies are looked up, not inserted: the database must already hold EUR and EEK.
        eur = Scalar("select ID from CURRENCIES where CODE = 'EUR'").toInt();
        eek = Scalar("select ID from CURRENCIES where CODE = 'EEK'").toInt();
        receivable = Account("SM-REC");
        sales = Account("SM-SAL");
        vatOut = Account("SM-VO");
        vatIn = Account("SM-VI");
        inventory = Account("SM-INV");
        cost = Account("SM-COS");
        expense = Account("SM-EXP");
        payable = Account("SM-PAY");
        prepaid = Account("SM-CPP");
        taxDebt = Account("SM-TXD");
        taxPrepaid = Account("SM-TXP");
        // Keys 5 and 6 take the accounts that the customer and the vendor use, so the defaults and
        // the contacts agree; their codes in this list are never inserted. The other keys insert
        // an account of their own: key 9 makes SM-R9 and stores its id.
        for (const auto& [key, code] : {std::pair{"5", "SM-REC2"},
                                        {"6", "SM-PAY2"},
                                        {"9", "SM-R9"},
                                        {"10", "SM-R10"},
                                        {"11", "SM-GAIN"},
                                        {"12", "SM-LOSS"}})
            SetUserSetting(FDb, QStringLiteral("default-accounts-") + QLatin1String(key),
                           QString::number(QLatin1String(key) == QLatin1String("5")   ? receivable
                                           : QLatin1String(key) == QLatin1String("6") ? payable
                                                                                      : Account(code)));
        // Sales and purchases post the tax to different accounts, so the invoice's 20 and the
        // bill's 20 stay apart.
        vat = Insert("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, TAXTYPEID) "
                     "values ('20%', 'VAT 20%', 20, ?, ?, 1)",
                     {vatOut, vatIn});
        customer = Insert("insert into CONTACTS (Company, RELATIONTYPE, CACCOUNTID, CPPAccountID) values "
                          "('Saved customer', 0, ?, ?)",
                          {receivable, prepaid});
        // The vendor's prepayments go to the same account as the customer's.
        vendor = Insert("insert into CONTACTS (Company, RELATIONTYPE, VACCOUNTID, VPPAccountID) values "
                        "('Saved vendor', 1, ?, ?)",
                        {payable, prepaid});
        // A tax collector is a vendor-type contact with a flag. Its payable account is taxDebt,
        // the one SaveTaxJournal credits, so the debt and its payment meet on one account.
        collector = Insert("insert into CONTACTS (Company, RELATIONTYPE, VACCOUNTID, VPPAccountID, "
                           "ISTAXCOLLECTOR, Paymentterm_days) values ('Tax board', 1, ?, ?, 1, 20)",
                           {taxDebt, taxPrepaid});
        bank = Insert("insert into BANK (BANKNAME, CURRENCYID, ACCOUNTID) values ('Main', ?, ?)",
                      {eur, Account("SM-BNK")});
        // The outgoing number 12 is also the DOCNO that SaveCashPayment writes; change them
        // together.
        till = Insert("insert into CASH (NAME, ACCOUNTID, CURRENCYID, INCOMINGNR, OUTGOINGNR, CASHTYPE, "
                      "ACTIVEIN) values ('Till', ?, ?, 57, 12, 1, 1)",
                      {Account("SM-TILL"), eur});
        // Article 1 is the reserved "no article": an empty register numbers the first article 1 again.
        for (int k = 0; k < 2 && service <= 1; ++k)
            service =
                Insert("insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values ('SV', 'Service', 'h', 2)");
        // The stock figures agree with each other: 10 pieces worth 70 give the price of 7, which
        // SaveSalesInvoice repeats as its item cost. The last purchase price of 6 differs on
        // purpose of telling the two apart in a result.
        goods = Insert("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, STOCKQUANTITY, STOCKTOTAL, "
                       "STOCKPRICE, LASTPURCHASEPRICE, PROFITACCOUNTID, LOSSACCOUNTID, COSTACCOUNTID) values "
                       "('ST', 'Stock', 'pcs', 1, 2, 10, 70, 7, 6, ?, ?, ?)",
                       {sales, inventory, cost});
        project = Insert("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Bridge', ?)", {true});
        // The code is stored with a leading space; a search for 'PR' would not match it.
        journalCode = Scalar("select ID from BATCHCODES where CODE = ' PR'").toInt();
        // The same number as in the S-17 that SaveSalesInvoice writes.
        SetUserSetting(FDb, QStringLiteral("invoice-nr"), QStringLiteral("17"));
        // Only the payments read this object, through Context. The invoice, the bill and the
        // journal set the euro date in their own contexts, so a change of the date has to be made
        // there too.
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
    }
    ~TArchiveSavedMonth()
    {
        // Drops the working copies of bank payments (ending in B) and cash payments (ending in C).
        // A month that was never made has none of them, hence "if exists".
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB", "TEMP_PAYMENTSC",
                              "TEMP_PAYMENTDETAILSC", "TEMP_WITHC"})
            FDb.Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
    }

    // The whole month, in the order a user would enter it.
    void Make()
    {
        invoice = SaveSalesInvoice();
        // 120 is the invoice in full: 2 × 50 plus 20 % tax. PaidOf finds the open item only once
        // the invoice is stored.
        invoicePayment = SaveBankPayment(QStringLiteral("2014-03-20"), customer, 0, 120,
                                         {{"I", PaidOf("INVOICEID", invoice), invoice, 120}});
        bill = SavePurchaseBill();
        cashPayment =
            SaveCashPayment(QStringLiteral("2014-03-21"), vendor, {"B", PaidOf("BILLID", bill), bill, 120});
        journal = SaveTaxJournal();
        // The obligation is an item of PAID2, not of PAID, so PaidOf cannot find it.
        obligation = Scalar("select ID from PAID2 where MODULE = 'P' and PARENTID = ?", {journal}).toInt();
        // The payment is -50 because money leaves the bank, while the item it settles keeps a
        // positive 50.
        taxPayment = SaveBankPayment(QStringLiteral("2014-03-25"), collector, 1, -50,
                                     {{"T", obligation, journal, 50}});
        // No items: the whole 30 is passed a second time as the prepayment amount.
        prepayment = SaveBankPayment(QStringLiteral("2014-03-26"), customer, 0, 30, {}, 30);
    }

    // An invoice S-17 of 2 × 50 of the stock article at 20 %, the line split wholly to a project.
    int SaveSalesInvoice()
    {
        PrepareInvoiceWorkingTables(FDb, true);
        // Both project modes are emptied, working and saved splits alike, so that rows kept from
        // an earlier save on this connection cannot join the new line.
        for (const bool projectMode : {true, false}) {
            EnsureSplitMemoryTables(FDb, projectMode);
            FDb.Execute(QStringLiteral("delete from %1").arg(WorkingSplitTable(projectMode)));
            FDb.Execute(QStringLiteral("delete from %1").arg(SavedSplitTable(projectMode)));
        }
        const int id = AppendWorkingInvoiceHeader(FDb, {QStringLiteral("77"), Day(10), 0, eur, 0.01, {}});
        // There is no where clause: the update counts on this header being the only row of the
        // working table.
        Exec(
            "update memory.MINVOICES set BILLNR = 'S-17', PARTNERID = ?, CASHPAYMENT = 0, VAT_TAX_BOUND = 2, "
            "DEADLINE = '2014-03-24'",
            {customer});
        const int key = AppendWorkingInvoiceLine(FDb, id, 0);
        // The sums are written by hand and must agree: 2 × 50 = 100, with tax 120, and a stock
        // cost of 2 × 7 = 14. PROJECTSUM equals the line sum because the split covers the whole
        // line.
        Exec("update memory.MINVOICEDETAILS set HIDENLINENO = AUTOINC, ARTICLEID = ?, ARTICLETYPEID = ?, "
             "QUANTITY = 2, PRICE = 50, ALERATE = 0, LSUM = 100, LTAXSUM = 120, TAXID = ?, ACCOUNTID = ?, "
             "description = 'Goods', itemstockprice = 7, itemstocksum = 14, PROJECTSUM = 100, "
             "InventoryIncomplete = '-' where AUTOINC = ?",
             {goods, StockItemType, vat, sales, key});
        // DETAILID carries the line's key, which ties the split to the line; GROUPID takes the
        // project.
        Exec("insert into memory.SAVEPROJECTS (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, MODULEID, "
             "ISINVOICE, ACCOUNTID) values (100, 1, 100, 1, ?, ?, 0, 1, 0)",
             {project, key});
        // Runs after the line is filled, since the totals are worked out from the working lines.
        RecalcWorkingInvoiceTotals(FDb, 0, 0);
        TInvoiceSaveContext c;
        c.User = QStringLiteral("anna");
        c.EuroDate = EncodeDate(2011, 1, 1);
        c.Country = QStringLiteral("EE");
        c.BaseCurrencyId = eur;
        c.ProjectMode = TProjectMode::InLines;
        const TInvoiceSaveResult r = SaveInvoice(FDb, c);
        // An EXPECT, because gtest's ASSERT macros can only be used in functions that return void.
        EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
        return r.InvoiceId;
    }

    // A bill O-5 of one service line of 100 + 20 % VAT.
    int SavePurchaseBill()
    {
        PrepareBillWorkingTables(FDb, true);
        const int id = AppendWorkingBillHeader(FDb, {QStringLiteral("77"), Day(12), eur, 0});
        // Unlike the invoice, the bill has its totals written directly, so 120 and 20 must be kept
        // in step with the line below.
        Exec("update memory.MBILLS set BILLNR = 'O-5', PARTNERID = ?, TOTALSUM = 120, TAXSUM = 20, "
             "DEADLINE = '2014-03-30'",
             {vendor});
        const int line = AppendWorkingBillLine(FDb, id, 1);
        Exec(
            "update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = 'Paper', QUANTITY = 1, PRICE = 100, "
            "LSUM = 100, LTAXSUM = 120, ACCOUNTID = ?, ARTICLETYPEID = 2, TAXID = ? where AUTOINC = ?",
            {service, expense, vat, line});
        // The bill's open item needs its own copy of the totals; the payment later settles this
        // item by its PAID row.
        AppendWorkingBillPaid(FDb, id, vendor, eur);
        Exec("update memory.MBILLPAID set TOTALSUM = 120, TAXSUM = 20");
        TBillSaveContext c;
        c.User = QStringLiteral("anna");
        c.EuroDate = EncodeDate(2011, 1, 1);
        c.Country = QStringLiteral("EE");
        c.BaseCurrencyId = eur;
        const TBillSaveResult r = SaveBill(FDb, c);
        EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
        return r.BillId;
    }

    // A transaction of 50 of tax owed to the collector, its obligation kept for payment.
    int SaveTaxJournal()
    {
        TJournalHeader h;
        h.BatchCodeId = journalCode;
        h.Date = Day(5);
        h.CurrencyId = eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.CurrencyRate = 1;
        h.Document = QStringLiteral("TAX-3");
        // The two lines balance: 50 debited to the expense, 50 credited to the tax debt.
        std::vector<TJournalLine> lines(2);
        lines[0].AccountId = expense;
        lines[0].DebitCurrency = 50;
        lines[1].AccountId = taxDebt;
        lines[1].CreditCurrency = 50;
        TJournalSaveContext c;
        c.User = QStringLiteral("anna");
        c.EuroDate = EncodeDate(2011, 1, 1);
        // The writer passed here is what stores the obligation along with the transaction; Make
        // looks that row up in PAID2 afterwards.
        const TJournalSaveResult r = SaveJournal(FDb, h, lines, c, TaxObligationsWriter(FDb, true));
        EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('\n')).toStdString();
        // The new id comes back in the header, not in the result.
        return h.Id;
    }

    struct TItem {
        const char* Module; // "I" an invoice's, "B" a bill's, "T" a tax obligation's
        // An id in PAID for an invoice or a bill, in PAID2 for a tax obligation.
        int PaidId;
        int Document; // the invoice, bill or journal transaction
        // Positive in both directions; the sign of the payment itself shows whether money comes in
        // or goes out.
        double Summa;
    };
    // A bank payment of the partner (kind 0 customer, 1 vendor or tax collector) settling the items;
    // amount: the money in (out when negative).
    // editing: the stored payment edited (its lock taken for the user), 0 for a new one.
    int SaveBankPayment(const QString& day, int partner, int kind, double amount,
                        const std::vector<TItem>& items, double prepaymentAmount = 0, int editing = 0)
    {
        PrepareBankPaymentWorkingTables(FDb, true);
        // Documents are numbered B1, B2 and so on per call, so an edited payment gets a new number
        // too. CASHID 0 marks that no till takes part.
        Exec("insert into memory.TEMP_PAYMENTSB (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
             "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, COMMENT) values (?, ?, ?, 1, "
             "0, "
             "?, ?, 1, ?, 0, 0, 'X', 0, 'month')",
             {bank, day, QStringLiteral("B%1").arg(++FNumber), partner, eur, amount});
        for (const TItem& i : items)
            Exec("insert into memory.TEMP_PAYMENTDETAILSB (ID, PAIDID, INVOICEID, MODULEID, TAXENTRY, "
                 "DESCRIPTION, SUMMA, OK, PARTNERID, DOCDATE, Arhiivis) values ((select COALESCE(MAX(ID), 0) "
                 "+ 1 "
                 "from memory.TEMP_PAYMENTDETAILSB), ?, ?, ?, ?, 'Document', ?, 'X', ?, '2014-03-01', '-')",
                 {i.PaidId, i.Document, QLatin1String(i.Module),
                  QLatin1String(i.Module) == QLatin1String("T") ? 1 : 0, i.Summa, partner});
        // The context's place is left as Context gives it; only a cash payment replaces it.
        TPaymentSaveContext c = Context(kind, prepaymentAmount);
        return Saved(c, editing);
    }
    // A cash payment to the vendor from the till settling the item.
    int SaveCashPayment(const QString& day, int partner, const TItem& item, int editing = 0)
    {
        for (const TTableDef* t : {&CashPaymentHeaderDef(), &CashPaymentItemsDef(), &CashPaymentLinesDef()})
            RecreateCashPaymentWorkingTable(FDb, *t);
        // The header takes the negated sum: an item of 120 makes a payment of -120, money out of
        // the till. BANKID stays 0 and the till goes into CASHID.
        Exec("insert into memory.TEMP_PAYMENTSC (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
             "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, COMMENT) values (0, ?, '12', "
             "1, "
             "0, ?, ?, 1, ?, ?, 0, 'X', 0, 'till')",
             {day, partner, eur, -item.Summa, till});
        Exec("insert into memory.TEMP_PAYMENTDETAILSC (PAIDID, INVOICEID, MODULEID, TAXENTRY, DESCRIPTION, "
             "SUMMA, OK, PARTNERID, DOCDATE, Arhiivis) values (?, ?, ?, 0, 'Document', ?, 'X', ?, "
             "'2014-03-01', "
             "'-')",
             {item.PaidId, item.Document, QLatin1String(item.Module), item.Summa, partner});
        TPaymentSaveContext c = Context(1, 0);
        c.Place = CashPaymentSavePlace(0);
        return Saved(c, editing);
    }
    // The save of the working copies; its answer is kept in last, a refusal expected unless
    // expectSaved.
    int Saved(TPaymentSaveContext& c, int editing)
    {
        // An edit needs a lock held by the saving user, so the name here must match the one in
        // Context. Any older lock on the payment is removed first, which leaves exactly one.
        if (editing != 0) {
            c.PaymentId = editing;
            FDb.Execute(QStringLiteral("delete from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                        {c.Place.LockKind, editing});
            FDb.Execute(QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values (?, ?, "
                                       "'anna', '2014-04-20 10:00:00.000')"),
                        {c.Place.LockKind, editing});
        }
        last = SavePayment(FDb, c);
        // With expectSaved off nothing is checked here; the test reads the outcome from last.
        if (expectSaved) {
            EXPECT_TRUE(last.Saved) << last.Message.toStdString();
        }
        return last.PaymentId;
    }

    // The save's context as the payment window gives it (kind 0 customer, 1 vendor or tax collector).
    TPaymentSaveContext Context(int kind, double prepaymentAmount)
    {
        // The context receives a plain pointer to localization, so it must not be used after this
        // object is gone.
        return EstonianPaymentSaveContext(QStringLiteral("anna"), kind, prepaymentAmount, eur, eek,
                                          localization.get());
    }

    // The column name is put into the SQL text, because a name cannot be bound as a parameter;
    // pass literals only.
    int PaidOf(const char* column, int document)
    {
        return FDb
            .ExecuteScalar(QStringLiteral("select ID from PAID where %1 = ?").arg(QLatin1String(column)),
                           {document})
            .toInt();
    }

    int eur = 0, eek = 0;
    int receivable = 0, sales = 0, vatOut = 0, vatIn = 0, inventory = 0, cost = 0, expense = 0, payable = 0,
        prepaid = 0, taxDebt = 0, taxPrepaid = 0;
    // service has to start at 0: the constructor's loop inserts the article only while the id is
    // at most 1.
    int vat = 0, customer = 0, vendor = 0, collector = 0, bank = 0, till = 0, service = 0, goods = 0,
        project = 0, journalCode = 0;
    // What Make saved.
    int invoice = 0, invoicePayment = 0, bill = 0, cashPayment = 0, journal = 0, obligation = 0,
        taxPayment = 0, prepayment = 0;
    std::unique_ptr<TLocalization> localization;
    // Holds the latest payment's result only; each further payment overwrites it.
    TPaymentSaveResult last;
    // Switch off before a payment that is meant to be refused, and on again after it.
    bool expectSaved = true;

private:
    static TDateTime Day(int day) { return EncodeDate(2014, 3, day); }
    QVariant Scalar(const char* sql, const QVariantList& params = {})
    {
        return FDb.ExecuteScalar(QLatin1String(sql), params);
    }
    void Exec(const char* sql, const QVariantList& params = {}) { FDb.Execute(QLatin1String(sql), params); }
    // The id is read directly after the insert on the same connection; another insert in between
    // would change it.
    int Insert(const char* sql, const QVariantList& params = {})
    {
        Exec(sql, params);
        return int(FDb.LastInsertId());
    }
    // Inserts a new account at each call and never looks one up, so the id has to be kept in a
    // field if it is needed again.
    int Account(const char* code)
    {
        return Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, 0, 0, 0)",
                      {QLatin1String(code), QLatin1String(code)});
    }
    TDatabase& FDb;
    int FNumber = 0;
};
