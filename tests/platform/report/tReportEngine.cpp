// Layout: groups and their totals, pages, keep-together, sub-reports and band events.

#include "tReportFixture.h"

#include "platform/report/uReportOutput.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Region > account > lines, with totals per account, per region and for the report, and
// "Page X of Y" in the page footer.
void BuildLedger(TppReport& r)
{
    // Pipelines are bound by name: the caller registers one as "Lines" with REGION, ACCOUNT, MEMO
    // and AMOUNT fields, and each data component below names it again for itself. Renaming it
    // means changing every one of these strings.
    r.DataPipeline = QStringLiteral("Lines");
    // "Page 1 of 3" in the footer of the first page needs the page count of the finished layout,
    // which a single pass does not know yet.
    r.TwoPass = true;
    r.Title()->Height = 12;
    r.Title()
        ->AddLabel(QStringLiteral("lblTitle"), QStringLiteral("Ledger by region"), 0, 0, 100, 8)
        ->Font.Size = 14;
    // The groups are added from the outside in: region first, then account. The expected output
    // rests on that nesting, with three account headers inside two regions.
    TppGroup* region = r.AddGroup(QStringLiteral("grpRegion"), QStringLiteral("REGION"));
    region->Header()->Height = 8;
    region->Header()->AddDBText(QStringLiteral("txtRegion"), QStringLiteral("Lines"),
                                QStringLiteral("REGION"), 0, 1, 60);
    region->Footer()->Height = 8;
    region->Footer()->AddLabel(QStringLiteral("lblRegionTotal"), QStringLiteral("Region total"), 0, 1, 40);
    TppComponent* regionSum =
        region->Footer()->Add(TppComponentKind::DBCalc, QStringLiteral("sumRegion"), 150, 1, 40, 4.5);
    regionSum->DataPipeline = QStringLiteral("Lines");
    regionSum->DataField = QStringLiteral("AMOUNT");
    // The sum starts again with each region, so the footers show 70.00 for North (20 x 1 + 25 x 2)
    // and 150.00 for South (15 x 10) instead of a running total.
    regionSum->ResetGroup = QStringLiteral("grpRegion");
    regionSum->DisplayFormat = QStringLiteral("# ### ##0.00;-# ### ##0.00");
    regionSum->Alignment = TppAlignment::Right;

    TppGroup* account = r.AddGroup(QStringLiteral("grpAccount"), QStringLiteral("ACCOUNT"));
    account->Header()->Height = 7;
    account->Header()->AddLabel(QStringLiteral("lblAccount"), QStringLiteral("Account"), 5, 1, 20);
    account->Header()->AddDBText(QStringLiteral("txtAccount"), QStringLiteral("Lines"),
                                 QStringLiteral("ACCOUNT"), 25, 1, 30);
    account->Footer()->Height = 7;
    TppComponent* accountSum =
        account->Footer()->Add(TppComponentKind::DBCalc, QStringLiteral("sumAccount"), 150, 1, 40, 4.5);
    accountSum->DataPipeline = QStringLiteral("Lines");
    accountSum->DataField = QStringLiteral("AMOUNT");
    // Tied to the inner group, so North gives 20.00 for account 1000 and 50.00 for account 2000.
    // With the region as reset group the second figure would already include the first.
    accountSum->ResetGroup = QStringLiteral("grpAccount");
    accountSum->DisplayFormat = QStringLiteral("0.00");
    accountSum->Alignment = TppAlignment::Right;
    TppComponent* accountCount =
        account->Footer()->Add(TppComponentKind::DBCalc, QStringLiteral("cntAccount"), 5, 1, 40, 4.5);
    accountCount->DataPipeline = QStringLiteral("Lines");
    // Counting needs no DataField, as rows are counted and not values: 20, 25 and 15 for the three
    // accounts. The sums in this report leave CalcType alone and rely on its default.
    accountCount->CalcType = TppCalcType::Count;
    accountCount->ResetGroup = QStringLiteral("grpAccount");

    // The page count follows from these heights: 60 lines x 9 = 540, title 12, two regions x 16 =
    // 32, three accounts x 14 = 42 and summary 10 make 636 mm. Two A4 pages of 297 mm cannot hold
    // that, so changing a height may change the expected three pages.
    r.Detail()->Height = 9;
    r.Detail()->AddDBText(QStringLiteral("txtMemo"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 10, 1,
                          100);
    TppComponent* amount = r.Detail()->AddDBText(QStringLiteral("txtAmount"), QStringLiteral("Lines"),
                                                 QStringLiteral("AMOUNT"), 150, 1, 40);
    amount->DisplayFormat = QStringLiteral("0.00");
    amount->Alignment = TppAlignment::Right;

    r.Summary()->Height = 10;
    r.Summary()->AddLabel(QStringLiteral("lblGrand"), QStringLiteral("Grand total"), 0, 2, 40);
    // No ResetGroup is set here, so the sum runs through every group to the end of the report: 70
    // + 150 = 220.00.
    TppComponent* grand =
        r.Summary()->Add(TppComponentKind::DBCalc, QStringLiteral("sumGrand"), 150, 2, 40, 4.5);
    grand->DataPipeline = QStringLiteral("Lines");
    grand->DataField = QStringLiteral("AMOUNT");
    grand->DisplayFormat = QStringLiteral("0.00");
    grand->Alignment = TppAlignment::Right;

    r.PageFooter()->Height = 10;
    TppComponent* page =
        r.PageFooter()->Add(TppComponentKind::SystemVariable, QStringLiteral("varPage"), 150, 3, 40, 4.5);
    page->VarType = TppSysVar::PageNoDesc;
    page->Alignment = TppAlignment::Right;
}

std::vector<TLine> LedgerLines()
{
    // North: 1000 x 20 lines of 1.00, 2000 x 25 lines of 2.00; South: 1000 x 15 lines of 10.00.
    std::vector<TLine> lines;
    // Each entry gives region, account, memo and amount. The rows are listed in region and account
    // order, so the rows of one group stand next to each other.
    for (int i = 0; i < 20; ++i)
        lines.push_back({"North", "1000", "cash line", 1});
    for (int i = 0; i < 25; ++i)
        lines.push_back({"North", "2000", "bank line", 2});
    // South uses account number 1000 again. It must come out as a third account group with its own
    // total, not be merged with the 1000 under North.
    for (int i = 0; i < 15; ++i)
        lines.push_back({"South", "1000", "south cash", 10});
    return lines;
}

} // namespace

TEST_F(TReportTest, GroupedReportToPdfHasHeadersTotalsAndPageNumbers)
{
    // The table is declared before the report that holds its raw pointer. Locals are destroyed in
    // reverse order, so the report goes first and the table outlives it; the other tests keep the
    // same order.
    auto lines = MakeLines(QStringLiteral("RPT_LEDGER"), LedgerLines());
    TppReport r(QStringLiteral("Ledger"));
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildLedger(r);
    const QString pdf = TempPath(QStringLiteral("ledger.pdf"));
    r.DeviceType = ppDevice::PDF;
    r.TextFileName = pdf;
    ASSERT_TRUE(r.Print());

    const QStringList pages = PdfPages(pdf);
    // A fatal check, because the code below indexes pages[0] to pages[2] and a shorter list would
    // be read out of range.
    ASSERT_EQ(pages.size(), 3); // 60 lines of 9 mm, headers and footers: three A4 pages
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of 3").arg(i + 1))) << pages[i].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Ledger by region")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("North")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("Ledger by region"))); // the title prints once

    // The groups run across page breaks, so the headings are counted over the text of all pages
    // together and the result does not depend on where a page ends.
    const QString all = pages.join(QString());
    auto countOf = [&](const QString& s) { return all.count(s); };
    // One heading for each account group: North 1000, North 2000 and South 1000. A group that
    // wrongly merged or split would change the number.
    EXPECT_EQ(countOf(QStringLiteral("Account")), 3);
    EXPECT_EQ(countOf(QStringLiteral("Region total")), 2);
    // Account totals and counts reset per account; region totals per region.
    EXPECT_TRUE(all.contains(QStringLiteral("20.00")));  // North 1000
    EXPECT_TRUE(all.contains(QStringLiteral("50.00")));  // North 2000
    EXPECT_TRUE(all.contains(QStringLiteral("150.00"))); // South 1000 and the South region
    EXPECT_TRUE(all.contains(QStringLiteral("70.00")));  // North region
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Grand total")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("220.00")));
    // The grand total belongs to the summary, after the last group. Finding it on the first page
    // would mean the band was printed too early.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("220.00")));

    // The last page as a picture, for looking at.
    const auto laidOut = RenderReport(r);
    const QString artifact =
        QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/report-ledger.png");
    // Saving an image does not create folders, so the directory part of the path is made first;
    // mkpath also succeeds when it already exists.
    QDir().mkpath(QFileInfo(artifact).path());
    EXPECT_TRUE(RenderPageImage(laidOut.back(), 100).save(artifact));
}

TEST_F(TReportTest, GroupFooterSeesTheLastRowOfItsGroupAndCountsIt)
{
    auto lines = MakeLines(QStringLiteral("RPT_FOOTROW"),
                           {{"A", "1", "first", 1}, {"A", "1", "last of A", 2}, {"B", "2", "only B", 5}});
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    r.DataPipeline = QStringLiteral("Lines");
    TppGroup* g = r.AddGroup(QStringLiteral("grp"), QStringLiteral("REGION"));
    g->Footer()->Height = 5;
    // A change of group shows only once the next row has been reached, so a footer that read the
    // current row would print "only B" under group A. The expected "last of A" proves that it
    // reads the closing row of its own group.
    g->Footer()->AddDBText(QStringLiteral("txtLastMemo"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 0,
                           0, 50);
    TppComponent* cnt = g->Footer()->Add(TppComponentKind::DBCalc, QStringLiteral("cnt"), 60, 0, 20, 4);
    cnt->DataPipeline = QStringLiteral("Lines");
    cnt->CalcType = TppCalcType::Count;
    cnt->ResetGroup = QStringLiteral("grp");
    // The detail band has no height and no components, so the page text consists of the footers
    // alone: memo and count for A, then for B.
    r.Detail()->Height = 0;
    const auto pages = RenderReport(r);
    ASSERT_EQ(pages.size(), 1u);
    // The count is 2 for A and 1 for B. Including the first row of the next group would give 3 for
    // A, and a missed reset would give 3 for B.
    EXPECT_EQ(pages[0].Texts(), (QStringList{QStringLiteral("last of A"), QStringLiteral("2"),
                                             QStringLiteral("only B"), QStringLiteral("1")}));
    EXPECT_EQ(lines->RecNo(), 1) << "the table's cursor is back where it was";
}

TEST_F(TReportTest, KeepTogetherMovesTheWholeGroupToTheNextPage)
{
    // Four groups of 70 mm (header 10, five lines of 10, footer 10); with the page footer the
    // fourth does not fit on the first page.
    std::vector<TLine> data;
    for (const char* region : {"A", "B", "C", "D"})
        for (int i = 0; i < 5; ++i)
            data.push_back({region, "1", "row", 1});
    // Group E needs 10 + 40 x 10 + 10 = 420 mm, more than an A4 page has. Moving it to a fresh
    // page cannot make it fit, so the engine has to break it there and must not keep moving it on.
    for (int i = 0; i < 40; ++i) // a group longer than a page still prints, across pages
        data.push_back({"E", "1", "long", 1});
    auto lines = MakeLines(QStringLiteral("RPT_KEEP"), data);

    // A new report is built for each round over the same table, so KeepTogether is the one setting
    // that differs between the two results.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep together" : "free");
        TppReport r;
        r.AddPipeline(QStringLiteral("Lines"), lines.get());
        r.DataPipeline = QStringLiteral("Lines");
        TppGroup* g = r.AddGroup(QStringLiteral("grp"), QStringLiteral("REGION"));
        g->KeepTogether = keep;
        g->Header()->Height = 10;
        g->Header()->AddDBText(QStringLiteral("hdr"), QStringLiteral("Lines"), QStringLiteral("REGION"), 0, 0,
                               20);
        g->Footer()->Height = 10;
        g->Footer()->AddLabel(QStringLiteral("ftr"), QStringLiteral("end"), 0, 0, 20);
        r.Detail()->Height = 10;
        r.Detail()->AddDBText(QStringLiteral("memo"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 10, 0,
                              20);
        r.PageFooter()->Height = 10;
        const auto texts = Texts(RenderReport(r));
        // Kept together: A to C on page one, D alone on page two, E over pages three and four.
        // Free: the 4 x 70 + 420 = 700 mm flow on without gaps and take three pages.
        ASSERT_EQ(texts.size(), keep ? 4u : 3u);
        // Rows are added up over all pages, so a row lost or printed twice at a page break inside
        // the long group shows up whichever way the groups were placed.
        int longRows = 0;
        for (const auto& page : texts)
            longRows += static_cast<int>(page.count(QStringLiteral("long")));
        EXPECT_EQ(longRows, 40);
        if (keep) {
            EXPECT_FALSE(texts[0].contains(QStringLiteral("D")));
            EXPECT_EQ(texts[0].count(QStringLiteral("row")), 15);
            // The first text on the page is the group header, which shows that D moved as a whole
            // and did not leave its header behind on page one.
            EXPECT_EQ(texts[1].first(), QStringLiteral("D"));
            EXPECT_EQ(texts[1].count(QStringLiteral("row")), 5);
            EXPECT_EQ(texts[2].first(), QStringLiteral("E"));
        } else {
            EXPECT_TRUE(texts[0].contains(QStringLiteral("D")));
            // Three full groups give 15 rows; more than that means D began on this page. The exact
            // number depends on the page margins, so it is left open.
            EXPECT_GT(texts[0].count(QStringLiteral("row")), 15);
        }
    }
}

TEST_F(TReportTest, NewPagePerGroupAndHeaderReprintedOnFurtherPages)
{
    std::vector<TLine> data;
    // 40 rows of 10 mm are 400 mm, more than one page, so group A has to continue on a second page
    // and its header has a reason to be printed again.
    for (int i = 0; i < 40; ++i)
        data.push_back({"A", "1", "a row", 1});
    data.push_back({"B", "1", "b row", 1});
    auto lines = MakeLines(QStringLiteral("RPT_NEWPAGE"), data);
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    r.DataPipeline = QStringLiteral("Lines");
    TppGroup* g = r.AddGroup(QStringLiteral("grp"), QStringLiteral("REGION"));
    // The break comes between groups, not before the first one: the first page must open with A,
    // with no empty page ahead of it.
    g->NewPage = true;
    g->ReprintHeader = true;
    g->Header()->Height = 10;
    g->Header()->AddDBText(QStringLiteral("hdr"), QStringLiteral("Lines"), QStringLiteral("REGION"), 0, 0,
                           20);
    r.Detail()->Height = 10;
    r.Detail()->AddDBText(QStringLiteral("memo"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 10, 0, 20);
    r.PageHeader()->Height = 8;
    // Page one has no column heading, so its first text is the group header; from page two on,
    // "Columns" comes before it.
    r.PageHeader()->PrintOnFirstPage = false;
    r.PageHeader()->AddLabel(QStringLiteral("lblColumns"), QStringLiteral("Columns"), 0, 0, 30);
    const auto texts = Texts(RenderReport(r));
    ASSERT_EQ(texts.size(), 3u); // A over two pages, B on its own
    EXPECT_EQ(texts[0].first(), QStringLiteral("A"));
    EXPECT_EQ(texts[1].mid(0, 2), (QStringList{QStringLiteral("Columns"), QStringLiteral("A")})); // reprinted
    // B starts its own page and shows its header once. The header for a new group and the reprint
    // for a new page must not both appear.
    EXPECT_EQ(texts[2],
              (QStringList{QStringLiteral("Columns"), QStringLiteral("B"), QStringLiteral("b row")}));
}

TEST_F(TReportTest, SubReportPrintsEachMasterRowsDetailsOnly)
{
    auto accounts = MakeLines(QStringLiteral("RPT_ACCOUNTS"),
                              {{"", "1000", "Cash", 0}, {"", "2000", "Bank", 0}, {"", "3000", "Unused", 0}});
    // The rows of the two accounts are mixed and account 3000 has none. The output therefore
    // depends on matching rows to the master by ACCOUNT, not on their position in the table.
    auto lines = MakeLines(QStringLiteral("RPT_ACCLINES"), {{"", "2000", "bank fee", 3},
                                                            {"", "1000", "cash in", 5},
                                                            {"", "2000", "bank in", 7},
                                                            {"", "1000", "cash out", -1}});
    TppReport r;
    r.AddPipeline(QStringLiteral("Accounts"), accounts.get());
    TppDBPipeline* detail = r.AddPipeline(QStringLiteral("Lines"), lines.get());
    // Links the detail to its master by looking the pipeline up by name, so "Accounts" has to be
    // registered before this line. The two field names below are the columns whose values must
    // agree.
    detail->MasterPipeline = r.FindPipeline(QStringLiteral("Accounts"));
    detail->MasterFields = QStringLiteral("ACCOUNT");
    detail->DetailFields = QStringLiteral("ACCOUNT");
    r.DataPipeline = QStringLiteral("Accounts");
    r.Detail()->Height = 6;
    r.Detail()->AddDBText(QStringLiteral("txtName"), QStringLiteral("Accounts"), QStringLiteral("MEMO"), 0, 0,
                          50);
    TppChildReport* sub = r.Detail()->AddSubReport(QStringLiteral("subLines"), QStringLiteral("Lines"), 6);
    sub->Detail()->Height = 5;
    sub->Detail()->AddDBText(QStringLiteral("txtLine"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 10,
                             0, 50);
    sub->Summary()->Height = 5;
    // This sum has no ResetGroup, yet it starts again for each master because the sub-report runs
    // once per master row: 5 - 1 = 4 for Cash, then 3 + 7 = 10 for Bank, not 14.
    TppComponent* total =
        sub->Summary()->Add(TppComponentKind::DBCalc, QStringLiteral("sumLines"), 10, 0, 30, 4);
    total->DataPipeline = QStringLiteral("Lines");
    total->DataField = QStringLiteral("AMOUNT");

    auto texts = Texts(RenderReport(r));
    ASSERT_EQ(texts.size(), 1u);
    // Per-master totals; the account without lines prints no sub-report at all.
    EXPECT_EQ(texts[0],
              (QStringList{QStringLiteral("Cash"), QStringLiteral("cash in"), QStringLiteral("cash out"),
                           QStringLiteral("4"), QStringLiteral("Bank"), QStringLiteral("bank fee"),
                           QStringLiteral("bank in"), QStringLiteral("10"), QStringLiteral("Unused")}));

    // A sub-report told to print without rows shows its title and summary under every master.
    sub->NoDataBehavior = TppNoDataBehavior::BlankReport;
    sub->Title()->Height = 5;
    sub->Title()->AddLabel(QStringLiteral("lblSubTitle"), QStringLiteral("Allocations"), 0, 0, 40);
    texts = Texts(RenderReport(r));
    EXPECT_EQ(texts[0].count(QStringLiteral("Allocations")), 3);
    // The last master, account 3000, has no lines, so its summary adds up nothing and prints 0
    // instead of an empty text.
    EXPECT_EQ(texts[0].last(), QStringLiteral("0"));
}

TEST_F(TReportTest, BandEventsHideBandsAndChangeTextColourAndFont)
{
    auto lines = MakeLines(QStringLiteral("RPT_EVENTS"),
                           {{"", "1", "small", 5}, {"", "1", "negative", -3}, {"", "1", "large", 500}});
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    r.DataPipeline = QStringLiteral("Lines");
    r.Detail()->Height = 5;
    r.Detail()->AddDBText(QStringLiteral("txtMemo"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 0, 0,
                          40);
    TppComponent* flag = r.Detail()->AddLabel(QStringLiteral("lblFlag"), QString(), 50, 0, 40);
    r.Detail()->SetEvent(ppEvents::BeforePrint, [&](TppObject* sender) {
        // Visible is assigned for each row, both ways. The band object is shared by all rows, so
        // setting just false for -3 would leave the band hidden for the 500 that follows.
        static_cast<TppBand*>(sender)->Visible = lines->FieldByName(QStringLiteral("AMOUNT"))->AsFloat() >= 0;
    });
    // The label is filled in while its own band is being generated, and the change must still
    // reach the page for that same row: "BIG" is expected beside "LARGE", not one row later.
    r.Detail()->SetEvent(ppEvents::AfterGenerate, [&](TppObject*) {
        const bool big = lines->FieldByName(QStringLiteral("AMOUNT"))->AsFloat() > 100;
        // The label keeps its state from row to row, so text, colour and weight are put back when
        // the amount is not above 100. An empty text leaves no entry in the page's texts, which is
        // why "SMALL" stands alone.
        flag->Text = big ? QStringLiteral("BIG") : QString();
        flag->Font.Color = big ? QColor(Qt::red) : QColor(Qt::black);
        flag->Font.Bold = big;
    });
    // The handler gets the text by reference and changes what is printed; the field value in the
    // table stays in lower case.
    r.FindComponent(QStringLiteral("txtMemo"))
        ->SetTextEvent(ppEvents::OnGetText, [](TppObject*, QString& text) { text = text.toUpper(); });

    const auto pages = RenderReport(r);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Texts(),
              (QStringList{QStringLiteral("SMALL"), QStringLiteral("LARGE"), QStringLiteral("BIG")}));
    for (const auto& cmd : pages[0].Commands)
        if (cmd.Text == QLatin1String("BIG")) {
            EXPECT_EQ(cmd.Font.Color, QColor(Qt::red));
            EXPECT_TRUE(cmd.Font.Bold);
            // The first row fills 0 to 5 mm below the margin, the negative row is hidden, and the
            // third starts at 5. Had the hidden band kept its space, the label would be at 10.
            EXPECT_NEAR(cmd.Rect.top(), r.Page.MarginTop + 5, 0.001) << "the hidden band takes no room";
        }
}

TEST_F(TReportTest, MemoStretchesItsBandAndAFormattedDateAndBlankZero)
{
    auto lines = MakeLines(QStringLiteral("RPT_MEMO"), {{"", "1", "", 0}, {"", "1", "", 12.5}});
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    r.DataPipeline = QStringLiteral("Lines");
    r.Detail()->Height = 5;
    TppComponent* memo = r.Detail()->Add(TppComponentKind::Memo, QStringLiteral("memo"), 0, 0, 30, 5);
    // The width is 30 mm and the height 5, so the text has to wrap and the memo must become taller
    // than designed.
    memo->Text = QStringLiteral("a long text that cannot fit on one line of thirty millimetres at all");
    TppComponent* amount = r.Detail()->AddDBText(QStringLiteral("amt"), QStringLiteral("Lines"),
                                                 QStringLiteral("AMOUNT"), 40, 0, 30);
    amount->DisplayFormat = QStringLiteral("# ##0.00");
    // The first row has amount 0 and must print nothing, not "0.00"; the second, 12.5, goes
    // through the format and becomes "12.50".
    amount->BlankWhenZero = true;
    TppComponent* date = r.Detail()->AddDBText(QStringLiteral("dat"), QStringLiteral("Lines"),
                                               QStringLiteral("DOCDATE"), 80, 0, 30);
    // In this format "mm" is the month, giving 03 in the expected text. In Qt's own date formats
    // the same letters mean minutes.
    date->DisplayFormat = QStringLiteral("yyyy mm dd");
    const auto pages = RenderReport(r);
    std::vector<double> memoTops;
    QStringList values;
    for (const auto& cmd : pages[0].Commands) {
        // A wrapped memo is still one command carrying its full text, so it can be recognised by
        // comparing with the component; everything else is collected as a value.
        if (cmd.Text == memo->Text) {
            memoTops.push_back(cmd.Rect.top());
            EXPECT_GT(cmd.Rect.height(), 5);
        } else {
            values << cmd.Text;
        }
    }
    ASSERT_EQ(memoTops.size(), 2u);
    // The distance between the two memos is the real height of the first band. At the designed
    // height it would be 5 mm.
    EXPECT_GT(memoTops[1] - memoTops[0], 8) << "the band grew with its memo";
    // Three values instead of four, since the blank zero of the first row adds none. The dates
    // come from MakeLines, as the rows above do not give any.
    EXPECT_EQ(values, (QStringList{QStringLiteral("2026 03 02"), QStringLiteral("12.50"),
                                   QStringLiteral("2026 03 03")}));
}

TEST_F(TReportTest, NoDataBehaviours)
{
    auto empty = MakeLines(QStringLiteral("RPT_EMPTY"), {});
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), empty.get());
    r.DataPipeline = QStringLiteral("Lines");
    r.Title()->AddLabel(QStringLiteral("t"), QStringLiteral("Title"), 0, 0, 30);
    r.NoData()->AddLabel(QStringLiteral("n"), QStringLiteral("No data found for this report"), 0, 0, 80);
    r.TwoPass = true; // the handler is still told once per layout
    int noDataCalls = 0;
    // Counts the calls over the whole loop: three layouts give 3, while a call in each pass would
    // give 6.
    r.OnNoData = [&](TppObject*) { ++noDataCalls; };
    const struct {
        TppNoDataBehavior Behavior;
        QStringList Expected;
    } cases[] = {{TppNoDataBehavior::BlankReport, {QStringLiteral("Title")}},
                 {TppNoDataBehavior::Hide, {}},
                 {TppNoDataBehavior::NoDataBand, {QStringLiteral("No data found for this report")}}};
    for (const auto& c : cases) {
        r.NoDataBehavior = c.Behavior;
        const auto pages = RenderReport(r);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].Texts(), c.Expected);
    }
    EXPECT_EQ(noDataCalls, 3);
}

TEST_F(TReportTest, MissingPipelineOrFieldIsAClearError)
{
    auto lines = MakeLines(QStringLiteral("RPT_ERR"), {{"", "1", "x", 1}});
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    r.DataPipeline = QStringLiteral("Lines");
    // Adding a component for an unknown field raises nothing; the name is resolved when the report
    // is rendered, so the error is expected from RenderReport.
    r.Detail()->AddDBText(QStringLiteral("bad"), QStringLiteral("Lines"), QStringLiteral("NOPE"), 0, 0, 10);
    try {
        RenderReport(r);
        // Reached when nothing was thrown. FAIL records the failure and returns from the test,
        // without throwing, so the handler below does not catch it.
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'NOPE' not found in pipeline 'Lines'"));
    }
    r.DataPipeline = QStringLiteral("Other");
    EXPECT_THROW(RenderReport(r), EReportError);
}
