/*
 * Checks which transaction PrintInvoiceTransaction accepts for an invoice, in a temporary company
 * database. Two batches with the same contents but different modules are stored, and the invoice's
 * BATCHID is pointed at one after another. A refusal comes back as a translated text; a successful
 * print returns an empty one and leaves a preview in the print object. The sales batch is refused
 * while a second invoice also refers to it and printed once that invoice is deleted, so the order
 * of the steps matters.
 */
#include "documents/sales/fInvoicePostingPrint.h"

#include "platform/db/uDatabase.h"
#include "platform/report/fReportPreview.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The transaction button of the invoice window prints the invoice's own sales batch, and says so when
// there is none.
TEST(InvoicePostingPrint, PrintsTheInvoicesSalesBatchOrSaysThereIsNone)
{
    SetCountryFormatSettings(QStringLiteral("EE"));
    TTempCompany company(QStringLiteral("EE"));
    TDatabase& db = company.Db();
    const int eur = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    db.Execute(
        QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('P3000', "
                       "'Sales', 0, 0, 0)"));
    const int account = int(db.LastInsertId());
    // Both batches come from the same code and differ only in the module letter, so a different
    // outcome cannot come from their entries.
    const auto batch = [&](const char* module) {
        db.Execute(
            QStringLiteral("insert into BATCHES (MODULEID, BATCHCODEID, NR, DOCUMENT, DATE, ISDELETED, "
                           "CURRENCYID, CURRENCYRATE) values (?, 2, 7, 'A-1', '2014-05-06', 0, ?, 1)"),
            {QLatin1String(module), eur});
        const int id = int(db.LastInsertId());
        db.Execute(QStringLiteral(
                       "insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, "
                       "DEBIT, CREDIT, MEMO) values (?, 0, ?, 1, ?, 1, 0, 12.5, 'Goods sold')"),
                   {id, account, eur});
        return id;
    };
    const int journal = batch("P");
    const int sales = batch("M");
    db.Execute(
        QStringLiteral("insert into INVOICES (BILLNR, TRANSDATE, BATCHID) values ('A-1', '2014-05-06', 1)"));
    const int invoice = int(db.LastInsertId());

    TJournalPrintSetup setup;
    setup.BaseCurrencyId = eur;
    // The brackets show that the returned message went through the translation.
    setup.Translate = [](const QString& text) { return QStringLiteral("[%1]").arg(text); };
    TJournalPrint print;
    // Another invoice's sales batch is not this one's either.
    db.Execute(
        QStringLiteral("insert into INVOICES (BILLNR, TRANSDATE, BATCHID) values ('A-2', '2014-05-06', ?)"),
        {sales});
    const int other = int(db.LastInsertId());
    // The last two cases are a batch of another module, and a sales batch that the second invoice
    // refers to as well.
    for (const int none : {1, journal, sales}) {
        db.Execute(QStringLiteral("update INVOICES set BATCHID = ? where ID = ?"), {none, invoice});
        EXPECT_EQ(PrintInvoiceTransaction(nullptr, db, invoice, print, setup, TJournalPrintAction::Preview),
                  QStringLiteral("[No transaction found. Please resave the document]"));
    }
    // The same batch id was refused in the last pass of the loop; only the deletion of the other
    // invoice makes the difference now.
    db.Execute(QStringLiteral("update INVOICES set BATCHID = ? where ID = ?"), {sales, invoice});
    db.Execute(QStringLiteral("delete from INVOICES where ID = ?"), {other});
    EXPECT_EQ(PrintInvoiceTransaction(nullptr, db, invoice, print, setup, TJournalPrintAction::Preview),
              QString());
    // The preview is used right below, so the test must stop here if there is none.
    ASSERT_NE(print.Preview(), nullptr);
    EXPECT_TRUE(print.Preview()->Pages().at(0).Texts().contains(QStringLiteral("Goods sold")));
    print.Preview()->Close();
}

} // namespace
