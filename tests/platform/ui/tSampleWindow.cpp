/*
 * Puts the ribbon, the bound editors, the look-up box and the grid together in one form and
 * renders it to a picture. The form and the grid read the fixture's lines table, while the look-up
 * box and the grid's account column translate its ACCOUNTID through the accounts table. Apart from
 * the pictures, the test checks the image size, one footer total and that the list drops down.
 * Everything is set up before the form is rendered, and the drop-down list is rendered on its own
 * afterwards.
 */
#include "tDataFixture.h"

#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uRibbon.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using SampleWindowTest = TDataUiTest;

// A window like the journal editor: ribbon, header editors with a look-up box, a line grid with
// footer totals. Rendered for a look at the layer's widgets together.
TEST_F(SampleWindowTest, RendersARibbonAGridWithFootersAndALookupBox)
{
    TForm form(nullptr, QStringLiteral("frmSample"));
    form.SetCaption(QStringLiteral("General Journal"));
    // The picture is expected to have exactly this size, so the two checks on the image must
    // change along with it.
    form.resize(820, 520);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 4);

    auto* ribbon = new TRibbon(&form);
    QStyle* style = QApplication::style();
    TRibbonGroup* docs = ribbon->AddTab(QStringLiteral("ribTasks"), QStringLiteral("Tasks"))
                             ->AddGroup(QStringLiteral("grpDocs"), QStringLiteral("Documents"));
    ribbon->AddTab(QStringLiteral("ribFile"), QStringLiteral("Company"));
    TRibbonMenu* salesMenu = ribbon->AddMenu(QStringLiteral("popSales"));
    TRibbonCommand* customers =
        ribbon->AddCommand(QStringLiteral("menClients"), QStringLiteral("&Customers"));
    // Customers is reached only through the drop-down of the Sales button; it gets no button of
    // its own.
    salesMenu->AddCommand(customers);
    TRibbonCommand* sales = ribbon->AddCommand(QStringLiteral("menInvoices"), QStringLiteral("&Sales"));
    sales->SetIcon(style->standardIcon(QStyle::SP_FileIcon));
    sales->SetDropDown(salesMenu);
    docs->AddLargeButton(sales);
    TRibbonCommand* bank = ribbon->AddCommand(QStringLiteral("menBank"), QStringLiteral("Bank"));
    bank->SetIcon(style->standardIcon(QStyle::SP_DriveHDIcon));
    docs->AddLargeButton(bank);
    // Finds the tab created above by its name, so both groups land on the same tab.
    TRibbonGroup* tools = ribbon->FindTab(QStringLiteral("ribTasks"))
                              ->AddGroup(QStringLiteral("grpTools"), QStringLiteral("Tools"));
    for (const char* caption : {"Refresh", "Export", "Help"}) {
        TRibbonCommand* c = ribbon->AddCommand(QStringLiteral("men") + caption, QString::fromUtf8(caption));
        c->SetIcon(style->standardIcon(QStyle::SP_BrowserReload));
        tools->AddSmallButton(c);
    }
    ribbon->SetActiveTab(QStringLiteral("ribTasks"));
    layout->addWidget(ribbon);

    auto* header = new QFormLayout;
    header->setContentsMargins(8, 4, 8, 4);
    auto* date = new TDBDateEdit(&form, QStringLiteral("edtDate"));
    date->SetDate(EncodeDate(2026, 3, 31));
    header->addRow(QStringLiteral("Date:"), date);
    // The columns of the look-up box's list. It has no owner and lives on the test's stack, and
    // the box is handed its address, so it must stay in scope while the list is used.
    TGridView view(nullptr, QStringLiteral("layGrid_Accounts"), AccountsSource.get(), QStringLiteral("ID"));
    view.AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), QStringLiteral("Code"), 60);
    view.AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Name"), 150);
    auto* account = new TDBLookupBox(&form, QStringLiteral("cmbAccount"));
    account->SetListView(&view);
    account->SetDataSource(LinesSource.get());
    // The box edits the line's ACCOUNTID, while the user picks from the codes and names of the
    // list.
    account->SetDataField(QStringLiteral("ACCOUNTID"));
    header->addRow(QStringLiteral("Account:"), account);
    layout->addLayout(header);

    auto* grid = new TDBGrid(&form, QStringLiteral("cxEntries"));
    TGridColumn* acc = grid->AddColumn(QStringLiteral("colAccount"), QStringLiteral("ACCOUNTID"),
                                       QStringLiteral("Account"), 90);
    // A look-up column shows another table's text: the line's ACCOUNTID is searched in the ID
    // field of Accounts and the CODE found there is displayed.
    acc->SetKind(TColumnKind::ckLookup);
    acc->ListDataSet = Accounts.get();
    acc->ListKeyField = QStringLiteral("ID");
    acc->ListFieldName = QStringLiteral("CODE");
    grid->AddColumn(QStringLiteral("colMemo"), QStringLiteral("MEMO"), QStringLiteral("Description"), 240);
    grid->AddColumn(QStringLiteral("colDebit"), QStringLiteral("DEBIT"), QStringLiteral("Debit"), 110)
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    grid->AddColumn(QStringLiteral("colCredit"), QStringLiteral("CREDIT"), QStringLiteral("Credit"), 110)
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    // A button column needs no data, hence the empty field name.
    TGridColumn* split = grid->AddColumn(QStringLiteral("colP"), QString(), QStringLiteral("P"), 28);
    split->SetKind(TColumnKind::ckButton);
    split->ButtonCaption = QStringLiteral("P");
    split->Color = QColor(0xC7, 0xF8, 0xD0);
    TGridColumn* inUse = grid->AddColumn(QStringLiteral("colInUse"), QStringLiteral("INUSE"), QString(), 28);
    inUse->SetKind(TColumnKind::ckCheck);
    grid->SetDataSource(LinesSource.get());
    // The count names no field, only the column to stand under; the sums name their field and
    // leave the column empty. The order of these calls gives the indexes used by SummaryText: 0
    // for the count, 1 for debit and 2 for credit.
    grid->AddSummary({TSummaryKind::skCount, QString(), QStringLiteral("colMemo"), {}});
    grid->AddSummary({TSummaryKind::skSum, QStringLiteral("DEBIT"), {}, QStringLiteral(",0.00")});
    grid->AddSummary({TSummaryKind::skSum, QStringLiteral("CREDIT"), {}, QStringLiteral(",0.00")});
    grid->SetFooterVisible(true);
    // The stretch of 1 gives the grid the height left over by the ribbon and the header.
    layout->addWidget(grid, 1);

    const QString path = ArtifactPath(QStringLiteral("sample_window.png"));
    // Stops the test when no picture was written, since the size checks below read it back from
    // the file.
    ASSERT_TRUE(RenderToPng(&form, path));
    const QImage image(path);
    EXPECT_EQ(image.width(), 820);
    EXPECT_EQ(image.height(), 520);
    // The credit total. In the format ",0.00" the comma asks for digit grouping and the point
    // marks the decimals; the text shown uses a decimal comma.
    EXPECT_EQ(grid->SummaryText(2), QStringLiteral("100,00"));

    // The drop-down list as a second picture.
    account->DropDown();
    // Checked first because the next line renders the container of the open list.
    ASSERT_TRUE(account->DroppedDown());
    ASSERT_TRUE(RenderToPng(account->DropDownContainer(), ArtifactPath(QStringLiteral("sample_lookup.png"))));
    account->CloseUp(false);
}
