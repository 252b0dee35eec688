// A company made from each template with a VAT declaration, on both engines: its first declaration
// shows every computed line to the cent before the save and is saved with a tax account, the one the
// template ships or, where the company has none, one quick-added from the declaration itself. The
// close question keeps the edit on Cancel.

#include "app/fDialog.h"
#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tax/fAddFirstTaxDeclaration.h"
#include "tax/fTaxDeclaration.h"
#include "tax/uDeclarationSave.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <tuple>

namespace {

struct TTemplateCase {
    const char* Country;
    const char* Forms;
    const char* RateCode; // the template's rate of the sale
    double Net, Vat;      // the sale and its VAT as the invoice booked it
    const char* RateLine; // the line the rate's tax lands on, and its amount
    double RateTax;
    const char* PayableLine;
};

const TTemplateCase TemplateCases[] = {
    // 37.00 at 9 %: line 2 holds the turnover, line 4 its tax 3.33 and line 12 the payable 3.33.
    {"EE", "Forms", "9%", 37.00, 3.33, "4", 3.33, "12"},
    // 23.50 at 14 %: line 302 holds the tax 3.29, line 308 the payable.
    {"FI", "Forms_FI", "14%", 23.50, 3.29, "302", 3.29, "308"},
};

using TNewCompanyParam = std::tuple<TCompanyEngine, int>;

class TaxDeclarationNewCompanyTest : public ::testing::TestWithParam<TNewCompanyParam> {
protected:
    const TTemplateCase& Case() const { return TemplateCases[std::get<1>(GetParam())]; }
    void SetUp() override
    {
        if (std::get<0>(GetParam()) == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        SetClockForTests(EncodeDate(2014, 3, 15) + EncodeTime(10, 0, 0, 0));
        company = std::make_unique<TLedgerCompany>(std::get<0>(GetParam()), QLatin1String(Case().Country));
        data = company->Open(privateFolder.path() + QLatin1Char('/'), messages);
        ASSERT_NE(data, nullptr);
        question = std::make_unique<TfrmDialog>();
        localization = std::make_unique<TLocalization>();
        localization->Country = QLatin1String(Case().Country);
        localization->EuroDate = EncodeDate(2011, 1, 1);
        localization->FormsFolder =
            QDir(TTempCompany::ProgramFolder()).filePath(QLatin1String(Case().Forms)) + QLatin1Char('/');
        keptAddTaxAccount = TfrmTaxDeclaration::AddTaxAccount;
        keptOpenAddress = TfrmTaxDeclaration::OpenAddress;
        TfrmTaxDeclaration::OpenAddress = [](const QUrl&) {};
        SaleOnInvoice();
    }
    void TearDown() override
    {
        TfrmTaxDeclaration::AddTaxAccount = keptAddTaxAccount;
        if (keptOpenAddress)
            TfrmTaxDeclaration::OpenAddress = keptOpenAddress;
        window.reset();
        localization.reset();
        question.reset();
        InstallWindowHooks();
        if (data)
            data->SetSessionActive(false);
        data.reset();
        ResetClockForTests();
        TModalHub::Reset();
    }
    TDatabase& Db() { return *data->database; }
    int AccountOfSetting(const char* name)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select VALUE from USERSETTINGS where NAME = ?"),
                           {QLatin1String(name)})
            .toInt();
    }
    // February's invoice as its posting writes it: the sale, its VAT on the rate's account, the receivable.
    void SaleOnInvoice()
    {
        const auto rate =
            Db().ExecuteRows(QStringLiteral("select ID, SALESACCOUNTID from TAXES where CODE = ?"),
                             {QLatin1String(Case().RateCode)});
        ASSERT_EQ(rate.size(), 1u);
        const int country =
            Db().ExecuteScalar(QStringLiteral("select Autoinc from COMBO where Type = 'country' "
                                              "and CODE = ?"),
                               {QLatin1String(Case().Country)})
                .toInt();
        Db().Execute(QStringLiteral(
            "insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (1, '2014-02-10', 'M', 0)"));
        const qint64 batch = Db().LastInsertId();
        const QString insert = QStringLiteral(
            "insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, TAXID, VATID, ARTICLETYPEID, "
            "COUNTRY_ID, MODULEID, CURRENCYID, CURRENCYRATE) values (?, ?, ?, ?, ?, ?, ?, 2, ?, 'M', 1, 1)");
        Db().Execute(insert, {batch, 0, AccountOfSetting("default-accounts-1"), 0, Case().Net,
                              rate.front().value(0), 0, country});
        Db().Execute(insert,
                     {batch, 1, rate.front().value(1), 0, Case().Vat, 0, rate.front().value(0), country});
        Db().Execute(insert, {batch, 2, AccountOfSetting("default-accounts-5"), Case().Net + Case().Vat, 0, 0,
                              0, country});
    }
    TfrmTaxDeclaration& Window()
    {
        if (!window)
            window = std::make_unique<TfrmTaxDeclaration>(nullptr, QLatin1String(Case().Country));
        return *window;
    }
    // "New" for the company's first declaration, February.
    void NewFebruary()
    {
        TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
            auto& dialog = static_cast<TfrmAddFirstTaxDeclaration&>(form);
            dialog.edtStartDate->setText(DateToStr(EncodeDate(2014, 2, 1)));
            dialog.btnOKClick();
            return int(mrOk);
        }));
        Window().btnNewClick();
        ASSERT_TRUE(Window().Editing());
    }
    // What the line grid shows in the "Total" column of a line.
    QString Shown(const char* lineNo)
    {
        TDBGrid* grid = Window().cxRows;
        for (int row = 0; row < Window().qLines->RecordCount(); ++row)
            if (grid->RowValue(row, QStringLiteral("LINENO")).toString() == QLatin1String(lineNo))
                return grid->DisplayText(row, grid->ColumnByName(QStringLiteral("cxRowsTOTALSUM")));
        return QStringLiteral("<no line %1>").arg(QLatin1String(lineNo));
    }
    QString Money(double value) { return FormatFloat(QStringLiteral("0.00"), value); }
    void ExpectSavedWith(int taxAccount)
    {
        ASSERT_FALSE(Window().Editing()) << messages.join(QLatin1Char('|')).toStdString();
        const int id = Window().ShownDeclarationId();
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select TaxID from TAXDECLARATION where ID = ?"), {id}).toInt(),
            taxAccount);
        for (const char* line : {Case().RateLine, Case().PayableLine})
            EXPECT_DOUBLE_EQ(
                Db().ExecuteScalar(QStringLiteral("select TOTALSUMNUM from TAXDECLARATION_DETAILS "
                                                  "where PARENTID = ? and LINENO = ?"),
                                   {id, QLatin1String(line)})
                    .toDouble(),
                Case().RateTax)
                << line;
        // The closing entry moves the payable to the tax account.
        EXPECT_GT(
            Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
            0);
    }

    std::unique_ptr<TLedgerCompany> company;
    QTemporaryDir privateFolder;
    std::unique_ptr<TData> data;
    std::unique_ptr<TfrmDialog> question;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmTaxDeclaration> window;
    std::function<std::optional<int>()> keptAddTaxAccount;
    std::function<void(const QUrl&)> keptOpenAddress;
    QStringList messages;
};

TEST_P(TaxDeclarationNewCompanyTest, TheShippedTaxAuthoritySavesTheFirstDeclaration)
{
    const int shipped =
        Db().ExecuteScalar(QStringLiteral("select AutoInc from CONTACTS where ISTAXCOLLECTOR = 1")).toInt();
    ASSERT_GT(shipped, 1);
    NewFebruary();
    // Computed lines show before the save, to the cent.
    EXPECT_EQ(Shown(Case().RateLine), Money(Case().RateTax));
    EXPECT_EQ(Shown(Case().PayableLine), Money(Case().RateTax));
    Window().lookupTaxAccount->setCurrentIndex(Window().lookupTaxAccount->findData(shipped));
    TModalHub::QueueAnswer(TModalAnswer::No()); // the tax office's page
    messages.clear();
    Window().btnSaveClick();
    ExpectSavedWith(shipped);
    EXPECT_EQ(Shown(Case().RateLine), Money(Case().RateTax));
}

TEST_P(TaxDeclarationNewCompanyTest, WithoutATaxAccountOneIsAddedFromTheDeclaration)
{
    // A company of an earlier version: no tax account at all.
    Db().Execute(QStringLiteral("delete from CONTACTS where ISTAXCOLLECTOR = 1"));
    NewFebruary();
    EXPECT_EQ(Window().lookupTaxAccount->itemData(Window().lookupTaxAccount->count() - 1).toInt(), -1);
    int added = 0;
    TfrmTaxDeclaration::AddTaxAccount = [&]() -> std::optional<int> {
        // The vendor card's save of a tax account.
        Db().Execute(QStringLiteral("insert into CONTACTS (RELATIONTYPE, CUSTOMERNO, Company, VACCOUNTID, "
                                    "VPPAccountID, Paymentterm_days, ISTAXCOLLECTOR) values (1, 'TAX', "
                                    "'Tax Office', ?, ?, 20, ?)"),
                     {AccountOfSetting("default-accounts-6"), AccountOfSetting("default-accounts-8"), true});
        added = int(Db().LastInsertId());
        return added;
    };
    // Cancel of the close question keeps the window and its work; the first answer of the save's
    // offer declines, which keeps the edit too.
    bool canClose = true;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn2")));
    Window().FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_TRUE(Window().Editing());
    TModalHub::QueueAnswer(TModalAnswer::No());
    messages.clear();
    Window().btnSaveClick();
    EXPECT_TRUE(Window().Editing());
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // Yes: the card opens on the spot, and the new tax account is the declaration's.
    TModalHub::QueueAnswer(TModalAnswer::Yes());
    TModalHub::QueueAnswer(TModalAnswer::No()); // the tax office's page
    Window().btnSaveClick();
    ASSERT_GT(added, 0);
    ExpectSavedWith(added);
}

INSTANTIATE_TEST_SUITE_P(Templates, TaxDeclarationNewCompanyTest,
                         ::testing::Combine(::testing::Values(TCompanyEngine::File, TCompanyEngine::Server),
                                            ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<TNewCompanyParam>& info) {
                             return std::string(std::get<0>(info.param) == TCompanyEngine::File ? "File"
                                                                                                : "Server") +
                                    TemplateCases[std::get<1>(info.param)].Country;
                         });

} // namespace
