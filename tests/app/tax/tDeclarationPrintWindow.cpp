// The declaration window's Reports menu on both engines: the items follow the shown declaration's
// method and begin date as the menu opens, the window's values reach the printouts, "Report" shows
// the saved lines in the preview; "Declaration" turns the window into the form view (pages, Print,
// Close); Edit and Delete wait for a declaration to be shown.

#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReportOutput.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tax/fDeclarationPrint.h"
#include "tax/fTaxDeclaration.h"
#include "tax/fTaxDeclarationOpen.h"
#include "tests/app/tEngineSession.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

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

TEST_P(DeclarationPrintWindowTest, FormViewBrowsesThePagesPrintsThemAndGoesBack)
{
    Saved("2009-12-01", "2009-12-31", 1); // before any form
    Saved("2014-03-01", "2014-03-31", 2);
    window = std::make_unique<TfrmTaxDeclaration>(nullptr, QStringLiteral("EE"));
    window->ReadDeclarations();
    QHBoxLayout bar;
    TDeclarationReportsMenu* menu = AddDeclarationReportsButton(*window, &bar);
    TDeclarationFormPanel& view = menu->FormView;

    menu->mnuDeclaration->trigger();
    ASSERT_TRUE(view.Active);
    EXPECT_FALSE(view.Panel->isHidden());
    for (QWidget* w :
         std::initializer_list<QWidget*>{window->btnNew, window->btnSave, window->edtBegin, window->cxRows})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    // The shipped form has two pages and no page images: blank pages with the amounts.
    EXPECT_EQ(view.lblPage->text(), QStringLiteral("1/2"));
    EXPECT_FALSE(view.lblPage->isHidden());
    EXPECT_FALSE(view.btnPrevPage->isEnabled());
    EXPECT_TRUE(view.btnNextPage->isEnabled());
    EXPECT_FALSE(view.pgForm->isHidden());
    EXPECT_FALSE(view.pgForm->pixmap().isNull());
    EXPECT_TRUE(menu->Form->Shown.at(0).Texts().contains(QStringLiteral("1500,00")));

    view.btnNextPage->click();
    EXPECT_EQ(view.lblPage->text(), QStringLiteral("2/2"));
    EXPECT_TRUE(view.btnPrevPage->isEnabled());
    EXPECT_FALSE(view.btnNextPage->isEnabled());

    // Print from page 2: the dialog, both pages (each has lines) to the printer as one job, page 1 in
    // the viewer again.
    std::vector<TppPageList> printed;
    const TPrinterCapture previous =
        SetPrinterCapture([&](const QString&, int, const TppPageList& pages) { printed.push_back(pages); });
    TModalHub::QueueAnswer(mrOk);
    view.btnPrintReport->click();
    SetPrinterCapture(previous);
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(printed[0].size(), 2u);
    EXPECT_TRUE(printed[0][0].Texts().contains(QStringLiteral("1500,00")));
    EXPECT_EQ(view.lblPage->text(), QStringLiteral("1/2"));
    EXPECT_FALSE(view.btnPrevPage->isEnabled());

    // Closing the window goes back from the form view first; the row commands stay hidden.
    bool canClose = true;
    window->FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_FALSE(view.Active);
    EXPECT_TRUE(view.Panel->isHidden());
    EXPECT_FALSE(window->btnNew->isHidden());
    EXPECT_FALSE(window->cxRows->isHidden());
    EXPECT_TRUE(window->RowCommands->isHidden());
    canClose = true;
    window->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);

    // A period no form covers: an empty page area, no page buttons; "Close" goes back.
    window->btnPrevClick();
    menu->mnuDeclaration->trigger();
    ASSERT_TRUE(view.Active);
    EXPECT_TRUE(view.pgForm->isHidden());
    EXPECT_TRUE(view.btnNextPage->isHidden());
    EXPECT_TRUE(view.lblPage->text().isEmpty());
    view.btnCloseReport->click();
    EXPECT_FALSE(view.Active);
    EXPECT_FALSE(window->btnNew->isHidden());
}

TEST_P(DeclarationPrintWindowTest, FormViewTakesTheScreenAndGivesItBack)
{
    Saved("2014-03-01", "2014-03-31", 2);
    window = std::make_unique<TfrmTaxDeclaration>(nullptr, QStringLiteral("EE"));
    window->ReadDeclarations();
    QHBoxLayout bar;
    TDeclarationReportsMenu* menu = AddDeclarationReportsButton(*window, &bar);
    // The list open and the window in its normal size: the form view hides the one and maximises
    // the other, and leaving it puts both back.
    window->List().Show();
    menu->mnuDeclaration->trigger();
    ASSERT_TRUE(menu->FormView.Active);
    EXPECT_FALSE(window->List().isVisible());
    EXPECT_TRUE(window->isMaximized());
    menu->FormView.btnCloseReport->click();
    EXPECT_TRUE(window->List().isVisible());
    EXPECT_FALSE(window->isMaximized());

    // A maximised window without its list stays so.
    window->List().Close();
    window->setWindowState(Qt::WindowMaximized);
    menu->mnuDeclaration->trigger();
    menu->FormView.btnCloseReport->click();
    EXPECT_FALSE(window->List().isVisible());
    EXPECT_TRUE(window->isMaximized());
}

TEST_P(DeclarationPrintWindowTest, EditAndDeleteWaitForADeclaration)
{
    window = std::make_unique<TfrmTaxDeclaration>(nullptr, QStringLiteral("EE"));
    EXPECT_TRUE(window->btnNew->isEnabled());
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_FALSE(window->btnDelete->isEnabled());
    Saved("2014-03-01", "2014-03-31", 2);
    window->ReadDeclarations();
    window->viewmode();
    EXPECT_TRUE(window->btnEdit->isEnabled());
    EXPECT_TRUE(window->btnDelete->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Engines, DeclarationPrintWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
