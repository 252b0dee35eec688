// Outputs: PDF in memory and on disk, JPEG pages, the printer device and the preview window.

#include "tReportFixture.h"

#include "platform/report/fReportPreview.h"
#include "platform/report/uReportOutput.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QFileInfo>
#include <QImageReader>

namespace {

// A plain list of lines, ten to a page (detail 25 mm), with a page number.
void BuildList(TppReport& r, int detailHeight = 25)
{
    r.DataPipeline = QStringLiteral("Lines");
    // At 25 mm, ten lines and the 10 mm footer take 260 of the 297 mm of an A4 page, and an
    // eleventh would leave too little for the margins. Page counts and click positions in the
    // tests below depend on this height.
    r.Detail()->Height = detailHeight;
    r.Detail()->AddDBText(QStringLiteral("txtMemo"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 0, 0,
                          80);
    TppComponent* amount = r.Detail()->AddDBText(QStringLiteral("txtAmount"), QStringLiteral("Lines"),
                                                 QStringLiteral("AMOUNT"), 100, 0, 40);
    amount->DisplayFormat = QStringLiteral("0.00");
    // Makes the amount a clickable area in the preview; the memo beside it is left without one.
    amount->DrillDown = true;
    r.PageFooter()->Height = 10;
    TppComponent* page =
        r.PageFooter()->Add(TppComponentKind::SystemVariable, QStringLiteral("varPage"), 0, 2, 60, 5);
    // With no DisplayFormat set, this prints as "Page 2 of 2".
    page->VarType = TppSysVar::PageNoDesc;
}

std::vector<TLine> Numbered(int count)
{
    // TLine holds bare char pointers, so the strings must outlive the returned vector. Each call
    // clears them, which leaves the pointers of an earlier result dangling: pass the result to
    // MakeLines before calling again.
    static std::vector<std::string> memos;
    memos.clear();
    for (int i = 1; i <= count; ++i)
        memos.push_back("line " + std::to_string(i));
    std::vector<TLine> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back({"", "1", memos[static_cast<size_t>(i)].c_str(), double(i + 1)});
    return lines;
}

} // namespace

TEST_F(TReportTest, PageTotalsResetPerPageAndReportTotalsRun)
{
    auto lines = MakeLines(QStringLiteral("RPT_PAGESUM"), Numbered(25)); // ten lines a page
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(r);
    // Leaves the two totals added below as the only texts of the footer.
    r.FindComponent(QStringLiteral("varPage"))->Visible = false;
    // The page sum is added first and the running count second, which is the order of the expected
    // pairs.
    for (bool perPage : {true, false}) {
        TppComponent* c = r.PageFooter()->Add(
            TppComponentKind::DBCalc, perPage ? QStringLiteral("pageSum") : QStringLiteral("runCount"),
            perPage ? 0 : 100, 0, 40, 5);
        c->DataPipeline = QStringLiteral("Lines");
        c->DataField = QStringLiteral("AMOUNT");
        c->CalcType = perPage ? TppCalcType::Sum : TppCalcType::Count;
        c->ResetOnPage = perPage;
    }
    const auto pages = RenderReport(r);
    // Must stop the test on a mismatch, as the loop below indexes three expected pairs by page.
    ASSERT_EQ(pages.size(), 3u);
    // Lines 1-10, 11-20, 21-25: their sums per page and the running count.
    const QStringList expected[] = {{QStringLiteral("55"), QStringLiteral("10")},
                                    {QStringLiteral("155"), QStringLiteral("20")},
                                    {QStringLiteral("115"), QStringLiteral("25")}};
    // The footer is drawn after the lines, so its two totals are the last two texts of the page.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].Texts().mid(pages[i].Texts().size() - 2), expected[i])
            << pages[i].Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(TReportTest, PdfToMemoryIsAPdfDocument)
{
    auto lines = MakeLines(QStringLiteral("RPT_PDFMEM"), Numbered(3));
    TppReport r(QStringLiteral("Invoice"));
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(r);
    // Needs neither a device type nor a file name.
    const QByteArray pdf = r.PrintToPdfBytes();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Trimmed because a line break may follow the end marker.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
}

TEST_F(TReportTest, PdfThatCannotBeWrittenRaisesAndLeavesNoFile)
{
    auto lines = MakeLines(QStringLiteral("RPT_PDFBAD"), Numbered(1));
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(r);
    r.DeviceType = ppDevice::PDF;
    // A missing folder is made; one that cannot be (a regular file in its place) fails the write.
    r.TextFileName = TempPath(QStringLiteral("new folder/out.pdf"));
    EXPECT_TRUE(r.Print());
    EXPECT_TRUE(QFileInfo(r.TextFileName).isFile());
    // Opening for writing creates an empty regular file under the name that the next path uses as
    // a folder, so the folder cannot be made.
    QFile blocker(TempPath(QStringLiteral("no such folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    r.TextFileName = TempPath(QStringLiteral("no such folder/out.pdf"));
    EXPECT_THROW(r.Print(), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(r.TextFileName));

    // A PDF without a file name is a file error too.
    r.TextFileName.clear();
    EXPECT_THROW(r.Print(), EInOutError);
    // The file name is still empty here, yet the unknown device is what gets reported, with
    // EReportError.
    r.DeviceType = QStringLiteral("Screen2");
    EXPECT_THROW(r.Print(), EReportError);
}

TEST_F(TReportTest, JpegPagesDecodeAtTheExpectedSize)
{
    auto lines = MakeLines(QStringLiteral("RPT_JPEG"), Numbered(15)); // two pages
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(r);
    r.DeviceType = ppDevice::JPEG;
    r.TextFileName = TempPath(QStringLiteral("ledger.jpg"));
    // A4 is 210 by 297 mm: 210 / 25.4 * 100 gives 827 pixels and 297 / 25.4 * 100 gives 1169,
    // rounded.
    r.JpegResolution = 100;
    ASSERT_TRUE(r.Print());
    // The first page keeps the given name and the second gets _2 before the extension.
    for (const QString& name : {QStringLiteral("ledger.jpg"), QStringLiteral("ledger_2.jpg")}) {
        QImageReader reader(TempPath(name));
        EXPECT_EQ(reader.format(), QByteArray("jpeg")) << name.toStdString();
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(827, 1169)); // A4 at 100 dpi
        // At 100 dpi this pixel lies about 2.5 mm from the paper's corner, outside the printed
        // content, so it shows the background.
        EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    }
    // Fifteen lines at ten a page fill two pages, so there must be no third file.
    EXPECT_FALSE(QFileInfo::exists(TempPath(QStringLiteral("ledger_3.jpg"))));
}

TEST_F(TReportTest, PrinterDeviceWithAndWithoutTheDialog)
{
    auto lines = MakeLines(QStringLiteral("RPT_PRINTER"), Numbered(12));
    TppReport r(QStringLiteral("Printout"));
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(r);
    r.DeviceType = ppDevice::Printer;
    // Together with the file name this sends the printout to a PDF, which the test can read back
    // without a printer.
    r.AllowPrintToFile = true;
    r.TextFileName = TempPath(QStringLiteral("printed.pdf"));
    std::vector<bool> dialogResults;
    r.OnPrintDialogClose = [&](bool ok) { dialogResults.push_back(ok); };

    r.ShowPrintDialog = true;
    // The answer must be queued before Print, which takes it when the dialog opens. An answer left
    // over would fail the test in TearDown.
    TModalHub::QueueAnswer(mrCancel);
    EXPECT_FALSE(r.Print());
    EXPECT_FALSE(QFileInfo::exists(r.TextFileName));

    r.ShowPrintDialog = false;
    // Two copies do not double the file: twelve lines still give two pages, not four.
    r.Copies = 2;
    EXPECT_TRUE(r.Print());
    const QStringList pages = PdfPages(r.TextFileName);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 2 of 2")));
    // A single entry, from the cancelled dialog: the second Print opened none and so reported
    // nothing.
    EXPECT_EQ(dialogResults, std::vector<bool>{false});
}

TEST_F(TReportTest, PreviewNavigatesZoomsAndExports)
{
    auto lines = MakeLines(QStringLiteral("RPT_PREVIEW"), Numbered(25)); // three pages
    TppReport r(QStringLiteral("Preview test"));
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(r);
    bool created = false, closed = false;
    r.OnPreviewFormCreate = [&](TppPreview*) { created = true; };
    r.OnPreviewFormClose = [&](TppPreview*) { closed = true; };
    r.PreviewStayOnTop = true;
    // No device type is set, so the report goes to the preview. Print returns while the window is
    // still open, and the test then works its buttons directly.
    ASSERT_TRUE(r.Print());
    TppPreview* preview = r.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(created);
    EXPECT_TRUE(preview->StayOnTop());
    EXPECT_EQ(preview->PageCount(), 3);
    EXPECT_EQ(preview->CurrentPage(), 1);
    // Three clicks on three pages: the third has nowhere to go and must leave the preview on page
    // 3.
    preview->btnNextClick();
    preview->btnNextClick();
    preview->btnNextClick();
    EXPECT_EQ(preview->CurrentPage(), 3);
    preview->btnFirstClick();
    EXPECT_EQ(preview->CurrentPage(), 1);
    // The two scales are compared with each other, so the result does not depend on the resolution
    // of the screen.
    preview->SetZoom(200);
    const double at200 = preview->PixelsPerMm();
    preview->SetZoom(100);
    EXPECT_NEAR(at200, 2 * preview->PixelsPerMm(), 1e-9);
    EXPECT_TRUE(RenderToPng(preview, QCoreApplication::applicationDirPath() +
                                         QStringLiteral("/artifacts/report-preview.png")));

    // Answers the file dialog with a path, which the export then writes to.
    TModalHub::QueueAnswer(TModalAnswer::WithText(TempPath(QStringLiteral("from preview.pdf"))));
    EXPECT_TRUE(preview->btnPdfClick());
    EXPECT_EQ(PdfPages(TempPath(QStringLiteral("from preview.pdf"))).size(), 3);
    TModalHub::QueueAnswer(mrCancel);
    EXPECT_FALSE(preview->btnJpgClick());

    // Close calls OnPreviewFormClose at once, but the window object is freed later through a
    // deferred delete. The test runs no event loop, so it has to send that event itself before
    // Preview() becomes null.
    EXPECT_TRUE(preview->Close());
    EXPECT_TRUE(closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(r.Preview(), nullptr);
}

// Previewed again, the report closes its first preview, which goes only when the event loop frees it,
// perhaps after the report: the first preview no longer reaches the report.
TEST_F(TReportTest, APreviewReplacedByANewOneForgetsTheReport)
{
    auto lines = MakeLines(QStringLiteral("RPT_AGAIN"), Numbered(3));
    // Held by pointer so that the report can be destroyed while its first preview still waits to
    // be freed.
    auto r = std::make_unique<TppReport>(QStringLiteral("Again"));
    r->AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(*r);
    QList<TppPreview*> closed;
    r->OnPreviewFormClose = [&closed](TppPreview* p) { closed << p; };
    ASSERT_TRUE(r->Print());
    // A QPointer turns null when its window is freed, which lets the test tell a closed preview
    // from a deleted one.
    const QPointer<TppPreview> first = r->Preview();
    ASSERT_TRUE(r->Print());
    const QPointer<TppPreview> second = r->Preview();
    ASSERT_TRUE(first); // closed, not freed yet
    EXPECT_NE(second, first);
    // The second Print closed the first preview and reported just that one; the second is still
    // open.
    EXPECT_EQ(closed, QList<TppPreview*>{first.data()});
    EXPECT_FALSE(first->btnPrintClick()); // no report left to print
    // The order matters: the report goes first and the pending delete runs after it, so the first
    // preview is destroyed with no report behind it.
    r.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // If this preview has already gone, the QPointer yields null, and deleting null does nothing.
    delete second.data();
}

// A preview opened while a modal window is up (a printout of the modal window's own) stands in front
// of it and takes the input; without one it is a free window.
TEST_F(TReportTest, APreviewOpenedFromAModalWindowIsInFrontAndUsable)
{
    auto lines = MakeLines(QStringLiteral("RPT_MODAL"), Numbered(3));
    TppReport r(QStringLiteral("Modal test"));
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildList(r);
    QWidget modal(nullptr, Qt::Window);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    // Checks the setup: unless this window really is the active modal one, the parent checks below
    // would mean nothing.
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);

    ASSERT_TRUE(r.Print());
    QPointer<TppPreview> preview = r.Preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->parentWidget(), &modal);
    // Having a parent would normally embed a widget in it, so the preview must also be a window of
    // its own.
    EXPECT_TRUE(preview->isWindow());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), preview.data()); // the one that takes the input
    EXPECT_TRUE(preview->Close());
    // Frees the closed preview, after which the input has to return to the modal window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
    EXPECT_EQ(QApplication::activeModalWidget(), &modal);
    // With no modal window up, the same report must now open a preview that has no parent and
    // blocks nothing.
    modal.hide();

    ASSERT_TRUE(r.Print());
    EXPECT_EQ(r.Preview()->parentWidget(), nullptr);
    EXPECT_EQ(r.Preview()->windowModality(), Qt::NonModal);
    r.Preview()->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TReportTest, DrillDownAreaReturnsItsRowAndOpensACollapsedSubReport)
{
    auto lines = MakeLines(QStringLiteral("RPT_DRILL"), Numbered(15));
    auto details = MakeLines(QStringLiteral("RPT_DRILLDET"), {{"", "line 2", "detail of 2", 0}});
    TppReport r;
    r.AddPipeline(QStringLiteral("Lines"), lines.get());
    TppDBPipeline* det = r.AddPipeline(QStringLiteral("Details"), details.get());
    // Links the pipelines: for each line, the details are those whose ACCOUNT equals the line's
    // MEMO.
    det->MasterPipeline = r.FindPipeline(QStringLiteral("Lines"));
    det->MasterFields = QStringLiteral("MEMO");
    det->DetailFields = QStringLiteral("ACCOUNT");
    BuildList(r);
    TppChildReport* sub =
        r.Detail()->AddSubReport(QStringLiteral("subDetails"), QStringLiteral("Details"), 8);
    // Starts collapsed, so the detail text is absent until the amount that names this subreport is
    // clicked.
    sub->ExpandAll = false;
    sub->Detail()->Height = 5;
    sub->Detail()->AddDBText(QStringLiteral("txtDetail"), QStringLiteral("Details"), QStringLiteral("MEMO"),
                             10, 0, 50);
    r.FindComponent(QStringLiteral("txtAmount"))->DrillDownSubReport = QStringLiteral("subDetails");
    std::vector<TppDrillDownInfo> clicks;
    r.OnDrillDown = [&](const TppDrillDownInfo& info) { clicks.push_back(info); };
    // Moves the cursor to row 15, so that arriving at row 11 further down shows the bookmark at
    // work.
    lines->Last();

    ASSERT_TRUE(r.Print());
    TppPreview* preview = r.Preview();
    preview->btnNextClick();
    // Page 2 starts with line 11: its amount sits at 100 mm right of the margin, first band.
    const QPointF amountOfLine11(r.Page.MarginLeft + 110, r.Page.MarginTop + 2);
    EXPECT_FALSE(
        preview->ClickAt(QPointF(r.Page.MarginLeft + 10, r.Page.MarginTop + 2))); // the memo: no area
    ASSERT_TRUE(preview->ClickAt(amountOfLine11));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].ComponentName, QStringLiteral("txtAmount"));
    EXPECT_EQ(clicks[0].PipelineName, QStringLiteral("Lines"));
    // Row numbers start at 1: ten rows on the first page make the first row of the second page
    // number 11.
    EXPECT_EQ(clicks[0].RecNo, 11);
    lines->GotoBookmark(clicks[0].Bookmark);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("line 11"));
    EXPECT_EQ(lines->RecNo(), 11);

    // Clicking line 2's amount opens its details under it, and clicking again closes them.
    preview->btnFirstClick();
    // Fetches the pages anew on each call, because a click that opens or closes the details
    // changes them.
    auto pageHasDetail = [&] { return preview->Pages()[0].Texts().contains(QStringLiteral("detail of 2")); };
    EXPECT_FALSE(pageHasDetail());
    ASSERT_TRUE(preview->ClickAt(QPointF(r.Page.MarginLeft + 110, r.Page.MarginTop + 25 + 2)));
    EXPECT_EQ(preview->CurrentPage(), 1);
    EXPECT_TRUE(pageHasDetail());
    ASSERT_TRUE(preview->ClickAt(QPointF(r.Page.MarginLeft + 110, r.Page.MarginTop + 25 + 2)));
    EXPECT_FALSE(pageHasDetail());
    EXPECT_EQ(lines->RecNo(), 11) << "rendering puts the cursor back";
    preview->Close();
}

TEST_F(TReportTest, ShapesImagesAndTickBoxesDrawOnThePage)
{
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    // The report has no pipeline; its title alone must still give one page.
    TppReport r;
    r.Title()->Height = 60;
    TppBand* t = r.Title();
    TppComponent* image = t->Add(TppComponentKind::Image, QStringLiteral("imgLogo"), 0, 0, 40, 20);
    image->Picture = logo;
    image->ImageStretch = true;
    // Lets the picture fill the whole 40 by 20 mm, so the pixel probed at its middle is sure to be
    // blue.
    image->KeepAspect = false;
    TppComponent* box = t->Add(TppComponentKind::CheckBox, QStringLiteral("chkYes"), 50, 0, 6, 6);
    box->Checked = true;
    // The unticked box must add no line strokes, which the count at the end checks.
    t->Add(TppComponentKind::CheckBox, QStringLiteral("chkNo"), 60, 0, 6, 6);
    TppComponent* shape = t->Add(TppComponentKind::Shape, QStringLiteral("shpFrame"), 0, 30, 80, 20);
    shape->BrushColor = QColor(Qt::yellow);
    t->AddLine(QStringLiteral("lnRule"), 0, 55, 190)->PenWidth = 2;
    TppComponent* label =
        t->AddLabel(QStringLiteral("lblBold"), QStringLiteral("Tax Declaration"), 90, 0, 100, 10);
    label->Font.Size = 16;
    label->Font.Bold = true;
    label->Alignment = TppAlignment::Center;

    const auto pages = RenderReport(r);
    ASSERT_EQ(pages.size(), 1u);
    const QImage png = RenderPageImage(pages[0], 96);
    // Pixels per millimetre at 96 dpi, about 3.78.
    const double px = 96 / 25.4;
    // Takes positions relative to the margins, as components do, and adds the margins because the
    // image covers the whole sheet. The probes (20, 10) and (40, 40) are the middles of the
    // picture and of the yellow shape.
    auto at = [&](double xMm, double yMm) {
        return png.pixelColor(int((r.Page.MarginLeft + xMm) * px), int((r.Page.MarginTop + yMm) * px));
    };
    EXPECT_EQ(at(20, 10), QColor(Qt::blue));
    EXPECT_EQ(at(40, 40), QColor(Qt::yellow));
    // Strokes are counted in the draw commands, not in pixels, so the frames of the boxes and the
    // shape do not count as lines.
    int lineCommands = 0;
    for (const auto& cmd : pages[0].Commands)
        lineCommands += cmd.Kind == TppDrawKind::Line ? 1 : 0;
    EXPECT_EQ(lineCommands, 3); // the rule and the two strokes of the one ticked box
    const QString artifact =
        QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/report-shapes.png");
    // QImage::save does not create folders, so the folder has to exist first.
    QDir().mkpath(QFileInfo(artifact).path());
    png.save(artifact);
}
