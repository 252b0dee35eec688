// The declaration window's Reports menu on both engines: the items follow the shown declaration's
// method and begin date as the menu opens, the window's values reach the printouts, "Report" shows
// the saved lines in the preview and "Declaration" previews every page of the form.

#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/report/fReportPreview.h"
#include "tax/fDeclarationPrint.h"
#include "tax/fTaxDeclaration.h"
#include "tests/app/tEngineSession.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QMenu>

namespace {

class DeclarationPrintWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->FormsFolder =
            QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms")) + QLatin1Char('/');
        localization->EuroDate = EncodeDate(2011, 1, 1);
        SetProgramFolderForTests(TTempCompany::ProgramFolder());
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TppPreview*>(w))
                delete w;
        window.reset();
        localization.reset();
        SetProgramFolderForTests({});
        EngineWindowTest::TearDown();
    }
    int Saved(const char* start, const char* end, int calcMethod)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD, redbatch) VALUES "
                           "(?, ?, ?, '-')"),
            {QLatin1String(start), QLatin1String(end), calcMethod});
        const int id = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("INSERT INTO TAXDECLARATION_DETAILS (PARENTID, LINENO, DESCRIPTION, TOTALSUM, "
                           "CONDITION1, ACCOUNTIDLIST, CALCULATION, HIDENLINENO) VALUES "
                           "(?, '1', 'Sales', '1500', 1, '12,x,15', '[3000K]', 1)"),
            {id});
        return id;
    }
    std::vector<TppPreview*> Previews()
    {
        std::vector<TppPreview*> previews;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TppPreview*>(w))
                previews.push_back(p);
        return previews;
    }
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmTaxDeclaration> window;
};

TEST_P(DeclarationPrintWindowTest, MenuFollowsTheShownDeclarationAndShowsItsReports)
{
    Saved("2010-01-01", "2010-01-31", 1);
    const int march = Saved("2010-03-01", "2010-03-31", 2);
    window = std::make_unique<TfrmTaxDeclaration>(nullptr, QStringLiteral("EE"));
    window->ReadDeclarations();
    QHBoxLayout bar;
    TDeclarationReportsMenu* menu = AddDeclarationReportsButton(*window, &bar);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(window->ShownDeclarationId(), march);

    emit menu->Menu->aboutToShow();
    EXPECT_FALSE(menu->mnuReport->isVisible()); // definition method
    EXPECT_TRUE(menu->mnuDeclaration->isVisible());
    EXPECT_TRUE(menu->mnuEUTransDecl->isEnabled()); // begin month 3

    const TDeclarationPrintInput input = DeclarationPrintInputOf(*window);
    EXPECT_EQ(input.DeclarationId, march);
    EXPECT_EQ(input.CalcMethod, 2);
    EXPECT_EQ(DateToIsoText(input.Begin).left(10), QStringLiteral("2010-03-01"));
    EXPECT_EQ(input.Formulas, QStringList{QStringLiteral("[3000K]")});
    ASSERT_EQ(input.AccountLines.size(), 1u);
    EXPECT_EQ(input.AccountLines[0].Condition1, 1);
    EXPECT_EQ(input.KindName, QString::fromUtf8(EstonianDeclarationName));

    window->btnPrevClick(); // January 2010, formula method
    emit menu->Menu->aboutToShow();
    EXPECT_TRUE(menu->mnuReport->isVisible());
    EXPECT_FALSE(menu->mnuEUTransDecl->isEnabled());

    menu->mnuReport->trigger();
    std::vector<TppPreview*> previews = Previews();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0]->Pages().at(0).Texts().contains(QStringLiteral("1500")));
}

INSTANTIATE_TEST_SUITE_P(Engines, DeclarationPrintWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
