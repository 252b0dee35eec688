// The documents behind a payment's lines, on both engines: the invoice or bill a line pays (not when
// deleted), the transaction of a tax obligation's line (a journal entry or a VAT declaration's), the
// payment whose prepayment a line uses, and the later payments that used this payment's prepayment
// (a tax account's prepayment only by VAT lines, an ordinary one only by other lines); and what the
// window does with them.

#include "payments/uSettledDocuments.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// The tables are filled by plain inserts, without the save code, so a case can set up just the
// links between documents that it needs. The ids are taken from the database and put into the
// expected texts.
class SettledDocumentsTest : public EngineCompanyTest {
protected:
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        // The id must be read straight after its insert: another insert in between on this
        // connection would change the answer.
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Payment(int bankId, const char* info)
    {
        // The bank id alone makes the difference between the two kinds: 0 gives a payment shown as
        // cash, 3 one shown as bank. CASHID is 0 in both.
        return Insert(
            QStringLiteral("insert into PAYMENTS (BANKID, CASHID, BATCHINFO, DATE) values (?, 0, ?, "
                           "'2014-05-10')"),
            {bankId, QLatin1String(info)});
    }
    int Line(int paymentId, const QVariant& invoiceId, const char* module, int paidId, const char* text,
             double sum, int taxEntry = 0, const char* day = "2014-05-11")
    {
        // What invoiceId points at depends on module: an invoice for I, a bill for B, and the
        // parent of a tax obligation for T. paidId is the open item, and a prepayment's line and
        // the lines using it share the same one. taxEntry 1 makes it a VAT line.
        return Insert(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, MODULEID, PAIDID, "
                                     "DESCRIPTION, SUMMA, TAXENTRY, PAYMENTDATE, ACCOUNTID) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                      {paymentId, invoiceId, QLatin1String(module), paidId, QLatin1String(text), sum,
                       taxEntry, QLatin1String(day)});
    }
    QStringList Shown(const TSettledDocuments& found, int line)
    {
        // Keeps only the rows that belong to the given line, or to the payment's usages when
        // SettledPrepaymentUsages is passed. The date is left out of the text and is checked on
        // its own where it matters.
        QStringList rows;
        for (const TLinkedDocument& r : found.Shown(line))
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(r.Type)
                        .arg(r.Id)
                        .arg(r.BatchInfo)
                        .arg(r.Summa)
                        .arg(r.IsBank ? QStringLiteral("bank") : QStringLiteral("cash"));
        return rows;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, SettledDocumentsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(SettledDocumentsTest, EachLineFindsTheDocumentBehindIt)
{
    const int invoice =
        Insert(QStringLiteral("insert into INVOICES (BATCHINFO, DOCDATE, TOTALSUM, ISDELETED) "
                              "values ('M 1001', '2014-05-02', 300, 0)"));
    const int gone = Insert(QStringLiteral("insert into INVOICES (BATCHINFO, DOCDATE, TOTALSUM, ISDELETED) "
                                           "values ('M 1002', '2014-05-02', 50, 1)"));
    const int bill = Insert(QStringLiteral("insert into BILLS (BATCHINFO, DOCDATE, TOTALSUM, ISDELETED) "
                                           "values ('O 7', '2014-05-03', 120, 0)"));
    // A journal entry's obligation and a VAT declaration's.
    const int entry =
        Insert(QStringLiteral("insert into BATCHES (MODULEID, DATE) values ('P', '2014-04-30')"));
    // For a journal entry the open item's parent is the batch itself, so the batch to open is the
    // id already on the line.
    const int entryItem =
        Insert(QStringLiteral("insert into PAID2 (PARENTID, MODULE, TOTALSUM) values (?, 'P', 15)"), {entry});
    const int declarationBatch =
        Insert(QStringLiteral("insert into BATCHES (MODULEID, DATE) values ('D', '2014-04-30')"));
    const int declaration = Insert(
        QStringLiteral("insert into TAXDECLARATION (BATCHID, TOTALSUM) values (?, 25)"), {declarationBatch});
    // Here the parent is the declaration, not its batch. The batch to open has to be reached
    // through TAXDECLARATION.BATCHID, which is why the case below expects declarationBatch
    // although the line carries declaration.
    const int declarationItem = Insert(
        QStringLiteral("insert into PAID2 (PARENTID, MODULE, TOTALSUM) values (?, 'D', 25)"), {declaration});
    // A prepayment made by an earlier cash payment and used by this one.
    const int earlierItem = Insert(QStringLiteral("insert into PAID (INVOICEID, TOTALSUM) values (0, 0)"));
    const int earlier = Payment(0, "K-1");
    // The line is dated 2014-04-01 while its payment has 2014-05-10, so the date check further
    // down can tell which of the two is shown.
    Line(earlier, 0, "", earlierItem, "###Prepayment", 70, 0, "2014-04-01");

    const int payment = Payment(3, "B-9");
    const int paysInvoice = Line(payment, invoice, "I", 0, "Invoice 1001", 300);
    const int paysGone = Line(payment, gone, "I", 0, "Invoice 1002", 50);
    const int paysBill = Line(payment, bill, "B", 0, "Bill 7", -120);
    const int paysEntry = Line(payment, entry, "T", entryItem, "Taxes", -15);
    const int paysDeclaration = Line(payment, declaration, "T", declarationItem, "Taxes", -25);
    // Has no invoice and no module; the shared open item is the only way from this line to the
    // earlier payment.
    const int usesPrepayment = Line(payment, 0, "", earlierItem, "Prepayment used", 70);
    const int account = Line(payment, 0, "", 0, "rent", -10); // an account line: no open item

    // Module and Batch are filled only for a line that leads to a transaction, and such a line has
    // no rows to show. For invoices and bills the word "cash" just means that IsBank is false. The
    // bill's line is -120, but its document is shown with 120.
    const struct {
        int Line;
        QStringList Rows;
        const char* Caption;
        char Module;
        int Batch;
        TSettledOutcome Outcome;
    } cases[] = {
        {paysInvoice,
         {QStringLiteral("INV %1 M 1001 300 cash").arg(invoice)},
         "Paid invoice",
         0,
         0,
         TSettledOutcome::OpenOne},
        {paysGone, {}, "", 0, 0, TSettledOutcome::Nothing},
        {paysBill,
         {QStringLiteral("BILL %1 O 7 120 cash").arg(bill)},
         "Paid invoice",
         0,
         0,
         TSettledOutcome::OpenOne},
        {paysEntry, {}, "", 'P', entry, TSettledOutcome::OpenTransaction},
        {paysDeclaration, {}, "", 'D', declarationBatch, TSettledOutcome::OpenTransaction},
        {usesPrepayment,
         {QStringLiteral("ETTEM_B %1 K-1 70 cash").arg(earlier)},
         "Creating prepayment",
         0,
         0,
         TSettledOutcome::OpenOne},
        {account, {}, "", 0, 0, TSettledOutcome::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // The last argument is the type name given to rows that are payments; invoices and bills
        // keep INV and BILL whatever is passed.
        const TSettledDocuments found = SettledDocuments(Db(), payment, c.Line, QStringLiteral("ETTEM_B"));
        EXPECT_EQ(Shown(found, c.Line), c.Rows);
        EXPECT_EQ(found.Caption, QLatin1String(c.Caption));
        EXPECT_EQ(found.OpenModule, c.Module);
        EXPECT_EQ(found.OpenBatchId, c.Batch);
        // One row found means open it, a batch found means open the transaction, and neither means
        // do nothing, as for the deleted invoice and the plain account line.
        EXPECT_EQ(DecideSettled(found, c.Line, 0), c.Outcome);
    }
    const TSettledDocuments date = SettledDocuments(Db(), payment, usesPrepayment, QStringLiteral("ETTEM_C"));
    // Must be an ASSERT: the lines below index the first row, which would be undefined on an empty
    // list.
    ASSERT_EQ(date.Shown(usesPrepayment).size(), 1u);
    EXPECT_EQ(date.Shown(usesPrepayment)[0].Type, QStringLiteral("ETTEM_C"));
    // The date is that of the line that made the prepayment, 1 April, and not the payment's own 10
    // May.
    EXPECT_EQ(date.Shown(usesPrepayment)[0].Date, EncodeDate(2014, 4, 1));
    // The payment has no prepayment of its own: no usages, and the message follows the amount.
    const TSettledDocuments usages =
        SettledDocuments(Db(), payment, SettledPrepaymentUsages, QStringLiteral("ETTEM_B"));
    EXPECT_TRUE(usages.Rows.empty());
    // Both calls get the same empty result, and the amount alone picks the message: 0 says there
    // is no prepayment, while 0.01 is already one that has not been used yet.
    EXPECT_EQ(DecideSettled(usages, SettledPrepaymentUsages, 0), TSettledOutcome::SayNoPrepayment);
    EXPECT_EQ(DecideSettled(usages, SettledPrepaymentUsages, 0.01), TSettledOutcome::SayNotUsedYet);
    // Payment id 0 finds nothing, even though the line passed with it exists and pays an invoice.
    EXPECT_TRUE(SettledDocuments(Db(), 0, paysInvoice, QStringLiteral("ETTEM_B")).Rows.empty());
}

TEST_P(SettledDocumentsTest, APrepaymentListsTheLaterPaymentsOfItsKind)
{
    const int item = Insert(QStringLiteral("insert into PAID (INVOICEID, TOTALSUM) values (0, 0)"));
    // The tax account's open item numbers apart from the ordinary one.
    int taxItem = 0;
    // PAID and PAID2 count their ids separately, so both could start with the same number. If item
    // is 1 and the first PAID2 row is also 1, another row is added and taxItem becomes 2. With
    // equal numbers the lines of one prepayment could be taken for uses of the other.
    while (taxItem == 0 || taxItem == item)
        taxItem = Insert(QStringLiteral("insert into PAID2 (PARENTID, TOTALSUM) values (0, 0)"));
    const int payment = Payment(3, "B-1");
    // The payment makes two prepayments at once, an ordinary one of 100 and a tax one of 40, told
    // apart by the open item and by taxEntry.
    const int own = Line(payment, 0, "", item, "###Prepayment", 100);
    const int ownTax = Line(payment, 0, "", taxItem, "###Tax prepayment", 40, 1);
    const int byBank = Payment(3, "B-2");
    Line(byBank, 0, "", item, "Prepayment used", 60);
    const int byCash = Payment(0, "K-3");
    Line(byCash, 0, "", item, "Prepayment used", 30);
    Line(byCash, 0, "", item, "VAT of it", 5, 1); // a VAT line: not a use of an ordinary prepayment
    const int byTax = Payment(3, "B-4");
    Line(byTax, 0, "", taxItem, "Taxes", 40, 1);
    Line(byTax, 0, "", taxItem, "Other", 1, 0); // not a VAT line: not a use of a tax prepayment

    const TSettledDocuments usages =
        SettledDocuments(Db(), payment, SettledPrepaymentUsages, QStringLiteral("ETTEM_B"));
    // Five lines in later payments point at the two open items, but only 60, 30 and 40 count. The
    // VAT line of 5 on the ordinary item and the non-VAT line of 1 on the tax item are passed
    // over.
    EXPECT_EQ(usages.Usages, 3);
    EXPECT_EQ(usages.Caption, QStringLiteral("Prepayment usage"));
    // The amounts are those of the using lines, not of the prepayments, and the order is part of
    // the check: first the uses of the ordinary prepayment, then that of the tax one.
    EXPECT_EQ(Shown(usages, SettledPrepaymentUsages),
              (QStringList{QStringLiteral("ETTEM_B %1 B-2 60 bank").arg(byBank),
                           QStringLiteral("ETTEM_B %1 K-3 30 cash").arg(byCash),
                           QStringLiteral("ETTEM_B %1 B-4 40 bank").arg(byTax)}));
    EXPECT_EQ(DecideSettled(usages, SettledPrepaymentUsages, 100), TSettledOutcome::ShowList);
    // One line's usages: used twice shows two rows, once opens it.
    const TSettledDocuments ordinary = SettledDocuments(Db(), payment, own, QStringLiteral("ETTEM_B"));
    // Asking for one line narrows the three uses to its own: B-2 and K-3 here, so a list is shown.
    // The tax line below has only B-4, which is opened directly.
    EXPECT_EQ(ordinary.Shown(own).size(), 2u);
    EXPECT_EQ(DecideSettled(ordinary, own, 100), TSettledOutcome::ShowList);
    const TSettledDocuments tax = SettledDocuments(Db(), payment, ownTax, QStringLiteral("ETTEM_B"));
    EXPECT_EQ(Shown(tax, ownTax), QStringList{QStringLiteral("ETTEM_B %1 B-4 40 bank").arg(byTax)});
    EXPECT_EQ(DecideSettled(tax, ownTax, 100), TSettledOutcome::OpenOne);
    // From the using payment's side the line leads back to the prepayment's payment.
    const int usingLine =
        Db().ExecuteScalar(QStringLiteral("select ID from PAYMENTDETAILS where PAYMENTID = ?"), {byBank})
            .toInt();
    const TSettledDocuments back = SettledDocuments(Db(), byBank, usingLine, QStringLiteral("ETTEM_B"));
    // Seen from this side the amount is the 100 of the line that made the prepayment, not the 60
    // that B-2 used of it.
    EXPECT_EQ(Shown(back, usingLine), QStringList{QStringLiteral("ETTEM_B %1 B-1 100 bank").arg(payment)});
}

} // namespace
