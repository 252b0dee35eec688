// The statement entry editor on both engines: opened from the worklist's Debts and Others columns,
// settling open items and entering account lines, and Close storing what it shows or staying open
// with a refusal, a failed write or an entry another workstation deleted.

#include "bankfiles/fBankImport.h"
#include "bankfiles/fEditBankImport.h"
#include "app/uSettings.h"
#include "bankfiles/uBankImport.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uStoredDate.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QTableView>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

const char* const StatementWindowTotals = "# ### ##0.00;-# ### ##0.00";

class StatementEntryWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        eur = Db().ExecuteScalar("select ID from CURRENCIES where CODE = 'EUR'").toInt();
        fees = Add(
            "insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('F9', 'Fees', 0, 0, 0)");
        vendor = Add("insert into CONTACTS (CUSTOMERNO, Company, RelationType, ISTAXCOLLECTOR) values ('V1', "
                     "'Seller', 1, 0)");
        otherVendor =
            Add("insert into CONTACTS (CUSTOMERNO, Company, RelationType, ISTAXCOLLECTOR) values ('V2', "
                "'Other seller', 1, 0)");
        first = Bill(vendor, "B-1", "2014-05-01", 80);
        Bill(vendor, "B-2", "2014-05-02", 50);
        Bill(otherVendor, "B-3", "2014-05-03", 25);
        entry = Add(
            "insert into BIMPORT (AMOUNT, BOOKINGDATE, CURRENCYID, PARTNERNAME, DESCRIPTION) values (-140, "
            "'2014-05-10', ?, 'Seller', 'Bills 1 and 2')",
            {eur});
        fee = Add(
            "insert into BIMPORT (AMOUNT, BOOKINGDATE, CURRENCYID, PARTNERNAME, DESCRIPTION, TRXPRTRYCODE) "
            "values (-2.5, '2014-05-10', ?, 'Bank', 'Service fee', 'TT')",
            {eur});
    }
    void TearDown() override
    {
        delete editor.data();
        delete window.data();
        EngineWindowTest::TearDown();
    }
    int Add(const char* sql, const QVariantList& values = {})
    {
        Db().Execute(QLatin1String(sql), values);
        return int(Db().LastInsertId());
    }
    int Bill(int partner, const char* nr, const char* date, double total)
    {
        const int bill =
            Add("insert into BILLS (PARTNERID, CURRENCYID, CURRENCYRATE, DOCDATE) values (?, ?, 1, ?)",
                {partner, eur, QLatin1String(date)});
        return Add("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                   "PARTNERID, BILLNR, DOCDATE) values (?, 0, ?, ?, 0, ?, 1, ?, ?, ?)",
                   {QLatin1String(date), bill, total, eur, partner, QLatin1String(nr), QLatin1String(date)});
    }
    TfrmEditBankImport* Open(int id, int mode)
    {
        if (!editor)
            editor = new TfrmEditBankImport;
        editor->OpenEntry(id, mode, mode == 0 ? QStringLiteral("Debts") : QStringLiteral("Others"));
        return editor;
    }
    // SUMMA1, SUMMA2, PARTNERID and MATCHVALUE as text, empty for a missing value.
    QStringList EntryRow(int id)
    {
        QStringList out;
        const auto rows =
            Db().ExecuteRows("select SUMMA1, SUMMA2, PARTNERID, MATCHVALUE from BIMPORT where ID = ?", {id});
        if (rows.empty())
            return {QStringLiteral("(no row)")};
        for (const QVariant& v : rows.front())
            out << (v.isNull() ? QString() : QString::number(v.toDouble()));
        return out;
    }
    int RowOf(int paidId) const
    {
        for (size_t i = 0; i < editor->Items.size(); ++i)
            if (editor->Items[i].PaidId == paidId)
                return int(i);
        return -1;
    }
    QStringList Snapshot()
    {
        QStringList out;
        for (const char* sql :
             {"select * from BIMPORT order by ID", "select * from BIMPORTDETAILS order by ID",
              "select * from BIMPORTPROJECTS order by ID"})
            for (const QVariantList& row : Db().ExecuteRows(QLatin1String(sql))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << cells.join(QLatin1Char('|'));
            }
        return out;
    }

    int eur = 0, fees = 0, vendor = 0, otherVendor = 0, first = 0, entry = 0, fee = 0;
    QPointer<TfrmBankImport> window;
    QPointer<TfrmEditBankImport> editor;
};

TEST_P(StatementEntryWindowTest, SettlingFromTheWorklist)
{
    window = new TfrmBankImport;
    window->Show();
    // The words of the two match columns show whole in their cells.
    for (const char* name : {"colDebts", "colOthers"}) {
        TGridColumn* c = window->GridStatement->ColumnByName(QLatin1String(name));
        ASSERT_NE(c, nullptr);
        const QString word = window->GridStatement->DisplayText(0, c);
        EXPECT_FALSE(word.isEmpty()) << name;
        EXPECT_GT(window->GridStatement->View()->columnWidth(c->Index()),
                  window->GridStatement->View()->fontMetrics().horizontalAdvance(word) + 8)
            << name;
    }
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) -> int {
        editor = static_cast<TfrmEditBankImport*>(&form);
        TfrmEditBankImport& e = *editor;
        EXPECT_EQ(e.Caption(), "Debts");
        EXPECT_EQ(e.PartnerType(), 1);
        // No partner yet: every vendor's open bills, the box ticked.
        EXPECT_TRUE(e.DebtFilterCheckBox->isChecked());
        EXPECT_EQ(e.Items.size(), 3u);
        // An amount past what is open is refused with the item's text; the cell keeps its value.
        const int row = RowOf(first);
        e.View1SUMMAPropertiesValidate(row, 1000);
        EXPECT_EQ(messages.value(0),
                  e.Items[size_t(row)].Description + " " + StatementEntryText::AmountTooLarge);
        EXPECT_EQ(e.Items[size_t(row)].Summa, 0);
        // Ticking in the every-partner list takes the item's partner and lists only its bills.
        e.View1OKPropertiesEditValueChanged(row, true);
        EXPECT_EQ(e.PartnerId(), vendor);
        EXPECT_FALSE(e.DebtFilterCheckBox->isChecked());
        EXPECT_EQ(e.Items.size(), 2u);
        if (e.Items.size() != 2u)
            return mrOk;
        EXPECT_EQ(e.Items[size_t(RowOf(first))].Ok, "X");
        e.View1OKPropertiesEditValueChanged(1 - RowOf(first), true);
        // A prepayment of the wrong sign becomes 0; 10.00 allocates the payment in full.
        messages.clear();
        e.edtEttemaksSumPropertiesValidate(-10);
        EXPECT_EQ(messages, QStringList{StatementEntryText::PrepaymentNegative});
        EXPECT_EQ(e.Prepayment, 0);
        e.edtEttemaksSumPropertiesValidate(10);
        EXPECT_EQ(e.edtTotal->text(), FormatFloat(QLatin1String(StatementWindowTotals), 140));
        EXPECT_EQ(e.edtErinevus->text(), FormatFloat(QLatin1String(StatementWindowTotals), 0));
        e.btnCloseClick();
        EXPECT_TRUE(e.Stored);
        return mrOk;
    }));
    window->EditEntry(entry, 0);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(EntryRow(entry), (QStringList{"140", "", QString::number(vendor), "1"}));

    // Opened again, the settlement comes back; Esc stores what is shown, as Close does.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) -> int {
        TfrmEditBankImport& e = static_cast<TfrmEditBankImport&>(form);
        EXPECT_EQ(e.PartnerId(), vendor);
        EXPECT_EQ(e.Prepayment, 10);
        EXPECT_EQ(e.Items[0].Ok, "X");
        e.View1SUMMAPropertiesValidate(0, 0); // unticks: the item's open amount is back
        EXPECT_EQ(e.Items[0].Ok, "-");
        EXPECT_EQ(e.Items[0].Unpaid, e.Items[0].OldUnpaid);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_TRUE(e.PreviewKey(&escape));
        EXPECT_TRUE(e.Stored);
        return mrOk;
    }));
    window->EditEntry(entry, 0);
    EXPECT_EQ(EntryRow(entry)[3].toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTDETAILS where BIMPORTID = ?", {entry}).toInt(),
              2);
}

TEST_P(StatementEntryWindowTest, AccountLinesOfAFee)
{
    TfrmEditBankImport& e = *Open(fee, 1);
    // One default line with the entry's text; the fee's partner is still to be chosen.
    ASSERT_EQ(e.Lines.size(), 1u);
    EXPECT_EQ(e.Lines[0].Description, "Service fee");
    e.View2QUANTITYExit(0, 2.345);
    e.View2PRICEExit(0, 10);
    EXPECT_EQ(e.Lines[0].Summa, 23.5);
    e.btnCloseClick();
    EXPECT_EQ(messages, QStringList{StatementEntryText::SelectPartner});
    e.SetPartner(vendor);
    messages.clear();
    e.btnCloseClick();
    EXPECT_EQ(messages, QStringList{StatementEntryText::NoAccount});
    EXPECT_FALSE(e.Stored);
    e.SetLineAccount(0, fees);
    // The declaration date typed in its cell is stored with the line; a text that is no date keeps it.
    e.Grid2->item(0, TfrmEditBankImport::colDeclared)->setText(DateToStr(EncodeDate(2014, 5, 31)));
    e.Grid2->item(0, TfrmEditBankImport::colDeclared)->setText(QStringLiteral("31.31.x"));
    EXPECT_EQ(e.Lines[0].DeclarationDate, EncodeDate(2014, 5, 31));
    e.btnCloseClick();
    EXPECT_TRUE(e.Stored);
    EXPECT_EQ(EntryRow(fee), (QStringList{"", "23.5", QString::number(vendor), "0"}));
    EXPECT_EQ(
        StoredDay(Db().ExecuteScalar(
            "select DECLARATIONDATE from BIMPORTDETAILS where BIMPORTID = ? and MODULEID = 'W'", {fee})),
        EncodeDate(2014, 5, 31));

    // 2.50 on the fee account allocates the fee: MATCHVALUE follows the difference.
    Open(fee, 1);
    ASSERT_EQ(e.Lines.size(), 1u);
    EXPECT_EQ(e.Lines[0].Quantity, 2.345);
    e.View2QUANTITYExit(0, 1);
    e.View2PRICEExit(0, 2.5);
    e.btnCloseClick();
    EXPECT_EQ(EntryRow(fee)[3].toInt(), 1);

    // An entry that is no fee and has nothing stored gets the settings' default vendor.
    SetUserSetting(Db(), "bankimport-vendor", QString::number(otherVendor));
    Open(entry, 1);
    EXPECT_EQ(e.PartnerId(), otherVendor);
    // Nothing entered, no partner: Close stores nothing to speak of and gives MATCHVALUE 0.
    e.SetPartner(0);
    e.btnCloseClick();
    EXPECT_TRUE(e.Stored);
    EXPECT_EQ(EntryRow(entry)[3].toInt(), 0);
}

TEST_P(StatementEntryWindowTest, AFailedCloseKeepsTheWindowAndTheBooks)
{
    TfrmEditBankImport& e = *Open(entry, 0);
    e.SetPartner(vendor);
    e.lookClientPropertiesCloseUp();
    for (size_t row = 0; row < e.Items.size(); ++row)
        e.View1OKPropertiesEditValueChanged(int(row), true);
    const QStringList before = Snapshot();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        e.btnCloseClick();
        TDatabase::FailNthWriteForTests(0);
        if (e.Stored)
            break;
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(e.Items.size(), 2u);
        EXPECT_EQ(e.Items[0].Ok, "X");
    }
    EXPECT_EQ(EntryRow(entry)[0], "130");

    // Another workstation deletes the entry meanwhile: Close says so and stores nothing.
    Open(entry, 0);
    TDatabase other;
    session.Connect(other);
    ASSERT_TRUE(DeleteBankImportEntry(other, entry));
    other.Close();
    messages.clear();
    e.btnCloseClick();
    EXPECT_EQ(messages, QStringList{BankImportText::EntryGone});
    EXPECT_FALSE(e.Stored);
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTDETAILS").toInt(), 0);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, StatementEntryWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
