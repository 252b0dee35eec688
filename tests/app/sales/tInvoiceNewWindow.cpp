// New in the invoice window, on both engines, through its handlers: the date rule in an open and a
// closed year, the first invoice of a company, the default interest, the refusals (rights, an
// incomplete company card, a counter that is not a whole number) and the guard after New.

#include "app/fUserLogin.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceBillCopy.h"
#include "platform/ui/uDBGrid.h"
#include "documents/sales/uCustomers.h"
#include "documents/sales/uInvoiceNew.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/sales/tInvoiceWindowFixture.h"

#include <QCheckBox>
#include <QToolButton>

namespace {

const TDateTime Today = EncodeDate(2014, 9, 15);

// The warnings the program logs while it lives (not the notes of the offscreen platform on what it
// cannot do).
class TLoggedWarnings {
public:
    TLoggedWarnings()
    {
        Logged.clear();
        Previous = qInstallMessageHandler(&TLoggedWarnings::Handle);
    }
    ~TLoggedWarnings() { qInstallMessageHandler(Previous); }
    std::string Texts() const { return Logged.join(QLatin1Char('|')).toStdString(); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg &&
            !text.startsWith(QLatin1String("This plugin does not")))
            Logged << text;
    }
    static inline QStringList Logged;
    QtMessageHandler Previous = nullptr;
};

class InvoiceNewWindowTest : public InvoiceWindowFixture {
protected:
    void SetUp() override
    {
        InvoiceWindowFixture::SetUp();
        if (Stopped() || HasFatalFailure())
            return;
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("1001"));
    }
    int StoreInvoice(const char* date, const char* billNr, int nr = 1)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, CASHPAYMENT, "
                           "ISDELETED, PARTNERID, DIVISIONID, NR) VALUES (?, ?, ?, 0, 0, 0, 1, 1, ?)"),
            {QLatin1String(billNr), QLatin1String(date), QLatin1String(date), nr});
        return int(Db().LastInsertId());
    }
    void OpenWindow(int shown = 0)
    {
        window = std::make_unique<TfrmInvoice>();
        window->Show();
        if (shown != 0) {
            ASSERT_TRUE(window->LocateInvoice(shown));
            window->ShowDocument();
        }
    }
    QVariant Field(const char* name)
    {
        const TField* f = window->tblMInvoices->FieldByName(QLatin1String(name));
        return f->IsNull() ? QVariant() : f->AsVariant();
    }
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceNewWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceNewWindowTest, ANewInvoiceTakesTheShownDateAndItsYearsNextNumber)
{
    StoreInvoice("2014-03-01", "999", 1);
    const int shown = StoreInvoice("2014-04-01", "1000", 2);
    StoreInvoice("2013-04-01", "998", 7); // another year's
    SetUserSetting(Db(), QStringLiteral("default-fine"), QStringLiteral("0,5"));
    OpenWindow(shown);
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window->State.NewDocument);
    EXPECT_TRUE(window->State.FreshDocument);
    EXPECT_FALSE(window->State.Changed);
    EXPECT_EQ(window->tblMInvoices->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime(),
              EncodeDate(2014, 4, 1));
    EXPECT_EQ(int(window->datDeal->Date()), int(EncodeDate(2014, 4, 1)));
    EXPECT_EQ(Field("NR").toInt(), 3);                             // the year's third
    EXPECT_EQ(Field("BILLNR").toString(), QStringLiteral("1001")); // shown, not taken
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("1001"));
    EXPECT_EQ(Field("REFERENCENR").toString(), QStringLiteral("10016"));
    EXPECT_LT(Field("ID").toInt(), 0); // a temporary id until the save
    EXPECT_DOUBLE_EQ(Field("FINE").toDouble(), 0.5);
    EXPECT_EQ(Field("VAT_TAX_BOUND").toInt(), 2);
    EXPECT_EQ(Count("memory.MINVOICEDETAILS"), 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT INVOICEID FROM memory.MINVOICEPAID")).toInt(),
              Field("ID").toInt());
    EXPECT_EQ(Count("INVOICES"), 3); // nothing stored by New
    EXPECT_TRUE(window->tmrToAvoidDoubleClick->Enabled());

    // Save and Save + Add New are ignored within the guard; after it a save without its work joined
    // says it is not there (it never reports a save that did not happen).
    window->SaveCommand = {};
    window->btnSaveClick();
    window->btnSaveAndNewClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(window->tmrToAvoidDoubleClick->Fire());
    EXPECT_FALSE(window->tmrToAvoidDoubleClick->Enabled());
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Saving invoices is not available in this version")});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count("INVOICES"), 3);

    // Cancel drops the untouched new invoice without a question and shows the last one again.
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count("memory.MINVOICES"), 0);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

// The window is made hidden as the program starts, New runs before it is first shown: every list
// its editors read is ready by then, so nothing is logged.
TEST_P(InvoiceNewWindowTest, ANewInvoiceInAWindowNotShownYetLogsNothing)
{
    StoreInvoice("2014-04-01", "1000", 2);
    const TLoggedWarnings logged;
    window = std::make_unique<TfrmInvoice>();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    window->Show();
    window->btnCancelClick();
    EXPECT_EQ(logged.Texts(), "");
}

TEST_P(InvoiceNewWindowTest, AShownInvoiceOfAClosedYearGivesTodaysTransactionDateAndNoNumber)
{
    const int shown = StoreInvoice("2010-02-03", "1000");
    OpenWindow(shown);
    window->Action1Execute();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->tblMInvoices->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime(),
              EncodeDate(2010, 2, 3));
    EXPECT_EQ(int(window->datDeal->Date()), int(Today));
    EXPECT_TRUE(window->State.NumberingSkip);
    EXPECT_FALSE(Field("NR").toInt() > 0);
    // The year's running number is not given by leaving the customer either; the invoice number
    // shown is the company counter's, as for any new invoice.
    window->lstCustomerExit();
    EXPECT_FALSE(Field("NR").toInt() > 0);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("1001"));
}

TEST_P(InvoiceNewWindowTest, TheFirstInvoiceOfACompanyIsDatedTodayInTheBaseCurrency)
{
    Db().Execute(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('USD', 'Dollar')"));
    OpenWindow();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->tblMInvoices->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime(), Today);
    EXPECT_EQ(Field("CURRENCYID").toInt(), session.Data()->GetBaseCurrencyId(Today));
    EXPECT_DOUBLE_EQ(Field("CURRENCYRATE").toDouble(), 1.0);
    EXPECT_FALSE(window->edtRate->isEnabled());
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_EQ(Field("NR").toInt(), 1);
    EXPECT_DOUBLE_EQ(Field("FINE").toDouble(), 0.0); // default-fine "0"
}

TEST_P(InvoiceNewWindowTest, RefusalsMakeNoInvoice)
{
    const int shown = StoreInvoice("2014-04-01", "1000");
    OpenWindow(shown);
    const auto refused = [&](const QString& expected) {
        messages.clear();
        window->btnNewClick();
        EXPECT_FALSE(window->Editing());
        EXPECT_EQ(Count("memory.MINVOICES"), 0);
        EXPECT_EQ(messages, QStringList{expected});
        EXPECT_EQ(window->CurrentId(), shown);
    };

    // A counter that is not a whole number.
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("12a"));
    refused(QString::fromLatin1(CounterNotWholeText).arg(QStringLiteral("invoice-nr")));
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("1001"));

    // An incomplete company card: the settings open (tInvoiceWired.cpp) and no invoice is made.
    const QString incomplete = QStringLiteral(
        "Please fill in your company name, registration number and select whether the company is "
        "applicable for VAT or not. It is recommended to enter other information about the company "
        "as well.");
    const struct {
        const char* Key;
        const char* Value;
    } cards[] = {{"vat_tax_bound", "0"}, {"company-regnr", ""}, {"company-name", "Muuda firma nimi"}};
    for (const auto& c : cards) {
        SCOPED_TRACE(c.Key);
        const QString kept = GetUserSetting(Db(), QLatin1String(c.Key));
        SetUserSetting(Db(), QLatin1String(c.Key), QLatin1String(c.Value));
        refused(incomplete);
        SetUserSetting(Db(), QLatin1String(c.Key), kept);
    }

    // Without the invoice right.
    Db().Execute(QStringLiteral("UPDATE USERS SET INVOICESE = '-' WHERE USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    refused(QStringLiteral("You don't have the permission to edit documents"));
}

TEST_P(InvoiceNewWindowTest, CopyOfAnEarlierInvoiceAsACreditInvoiceKeepsTheLineOrder)
{
    TDatabase& db = Db();
    db.Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask', 0)"));
    const int customer = int(db.LastInsertId());
    db.Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID) VALUES ('SV', 'Service', 2)"));
    const int service = int(db.LastInsertId());
    const int source = StoreInvoice("2014-04-01", "1000", 1);
    db.Execute(QStringLiteral("UPDATE INVOICES SET PARTNERID = ?, FINE = 0.2 WHERE ID = ?"),
               {customer, source});
    for (const auto& [no, description, quantity, price] :
         {std::tuple{2, "second", 3.0, 10.0}, std::tuple{1, "first", 2.0, 5.0}})
        db.Execute(
            QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, description, QUANTITY, PRICE, "
                           "ARTICLETYPEID, HIDENLINENO, ALERATE) VALUES (?, ?, ?, ?, ?, 2, ?, 0)"),
            {source, service, QLatin1String(description), quantity, price, no});
    OpenWindow(source);
    const auto pick = [customer](bool credit, bool quantities) {
        TModalHub::QueueAnswer(TModalAnswer::Do([=](TForm& form) {
            auto& picker = static_cast<TfrmInvoiceBillCopy&>(form);
            picker.SetPartnerId(customer);
            picker.SearchDocuments();
            picker.Grid->SetFocusedRow(0);
            picker.chkCredit->setChecked(credit);
            picker.chkIncludeQuantities->setChecked(quantities);
            picker.btnSelectClick();
            return int(mrNone);
        }));
    };
    const auto lines = [&db] {
        QStringList out;
        for (const QVariantList& r :
             db.ExecuteRows(QStringLiteral("SELECT description, QUANTITY, LSUM, HIDENLINENO FROM "
                                           "memory.MINVOICEDETAILS ORDER BY HIDENLINENO")))
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r[0].toString())
                       .arg(r[1].toDouble())
                       .arg(r[2].toDouble())
                       .arg(r[3].toInt());
        return out.join(QLatin1Char('|'));
    };

    // A credit invoice with quantities: negated, the credited number kept.
    pick(true, true);
    ASSERT_TRUE(window->CopyFromEarlierDocument(false)) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Field("PARTNERID").toInt(), customer);
    EXPECT_EQ(Field("SOURCEDOCNR").toString(), QStringLiteral("1000"));
    EXPECT_DOUBLE_EQ(Field("FINE").toDouble(), 0.2);
    EXPECT_TRUE(window->State.NewDocument);
    EXPECT_EQ(lines(), QStringLiteral("first -2 -10 1|second -3 -30 2"));
    EXPECT_DOUBLE_EQ(Field("TOTALSUM").toDouble(), -40);

    // Recurring into the new invoice, without quantities: every quantity and amount 0.
    window->tmrToAvoidDoubleClick->Fire();
    pick(true, false);
    ASSERT_TRUE(window->CopyFromEarlierDocument(true));
    EXPECT_EQ(lines(), QStringLiteral("first 0 0 1|second 0 0 2"));
    EXPECT_EQ(Field("SOURCEDOCNR").toString(), QStringLiteral("1000"));

    // A cancelled picker leaves the new invoice as New made it.
    window->btnCancelClick();
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm&) { return int(mrCancel); }));
    EXPECT_FALSE(window->CopyFromEarlierDocument(false));
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count("memory.MINVOICEDETAILS"), 1);
    window->btnCancelClick();

    // Without the invoice right neither New nor the picker.
    db.Execute(QStringLiteral("UPDATE USERS SET INVOICESE = '-' WHERE USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    messages.clear();
    window->btnNewRecurringClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("You don't have the permission to edit documents")});
    EXPECT_FALSE(window->Editing());
}

} // namespace
