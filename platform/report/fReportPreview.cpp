/*
 * Shows a report's laid-out pages in a window and turns user actions into page changes, zooming,
 * printing, export and drill-down. The current page and the zoom are the shared state, and paging,
 * zooming and a new layout end in UpdateView, which brings the label, buttons and view size back
 * in line with them. The page view paints with PixelsPerMm and divides clicks by the same factor,
 * so a click reaches ClickAt in page millimetres. The window holds its own pages, so paging and
 * export still work once the report pointer is null, while printing and drill-down then return
 * false.
 */
#include "platform/report/fReportPreview.h"

#include "platform/report/uReportOutput.h"
#include "platform/ui/uModalHub.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

class TppPageView : public QWidget {
public:
    explicit TppPageView(TppPreview* preview) : QWidget(nullptr), FPreview(preview) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (FPreview->PageCount() == 0)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        PaintPage(painter, FPreview->Pages()[static_cast<size_t>(FPreview->CurrentPage() - 1)],
                  FPreview->PixelsPerMm());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const double px = FPreview->PixelsPerMm();
        // In the whole-page and page-width modes a viewport of 4 pixels or less gives a factor of
        // zero or below, which must not be used as a divisor.
        if (event->button() == Qt::LeftButton && px > 0)
            FPreview->ClickAt(QPointF(event->position().x() / px, event->position().y() / px));
    }

private:
    TppPreview* FPreview;
};

TppPreview::TppPreview(TppReport* report, TppPageList pages, QWidget* owner)
    : TForm(owner ? owner : QApplication::activeModalWidget(), QStringLiteral("ppPrintPreview")),
      FReport(report), FPages(std::move(pages))
{
    // Opened while a modal window is up (a printout of a modal window's own), the preview belongs to
    // that window and is modal itself: it stands in front and takes the input until it is closed.
    if (!owner && parentWidget())
        setWindowModality(Qt::ApplicationModal);
    SetCaption(report && !report->DisplayName().isEmpty() ? report->DisplayName()
                                                          : QStringLiteral("Print Preview"));
    SetDefaultCloseAction(TCloseAction::caFree);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Each call also appends its button to the bar, so the order of the calls below is the order
    // on screen.
    auto button = [&](const char* name, const QString& caption, auto handler) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        bar->addWidget(b);
        return b;
    };
    button("btnPrint", QStringLiteral("Print"), [this] { btnPrintClick(); });
    button("btnPdf", QStringLiteral("PDF"), [this] { btnPdfClick(); });
    button("btnJpg", QStringLiteral("JPG"), [this] { btnJpgClick(); });
    FZoomBox = new QComboBox(this);
    FZoomBox->setObjectName(QStringLiteral("cmbZoom"));
    FZoomBox->addItem(QStringLiteral("Whole Page"), ZoomWholePage);
    FZoomBox->addItem(QStringLiteral("Page Width"), ZoomPageWidth);
    for (int z : {50, 75, 100, 125, 150, 200})
        FZoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    // The activated signal comes only from a user's choice, so SetZoom can set the box's index
    // without being called again.
    connect(FZoomBox, &QComboBox::activated, this,
            [this](int index) { SetZoom(FZoomBox->itemData(index).toInt()); });
    bar->addWidget(FZoomBox);
    FFirst = button("btnFirst", QStringLiteral("|<"), [this] { btnFirstClick(); });
    FPrior = button("btnPrior", QStringLiteral("<"), [this] { btnPriorClick(); });
    FPageLabel = new QLabel(this);
    FPageLabel->setObjectName(QStringLiteral("lblPage"));
    bar->addWidget(FPageLabel);
    FNext = button("btnNext", QStringLiteral(">"), [this] { btnNextClick(); });
    FLast = button("btnLast", QStringLiteral(">|"), [this] { btnLastClick(); });
    button("btnClose", QStringLiteral("Close"), [this] { Close(); });
    bar->addStretch();
    layout->addLayout(bar);
    FView = new TppPageView(this);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("scrPage"));
    // The scroll area becomes the view's parent and by default leaves its size alone; the size set
    // in UpdateView decides when scroll bars appear.
    FScroll->setWidget(FView);
    FScroll->setAlignment(Qt::AlignHCenter);
    layout->addWidget(FScroll);
    resize(900, 1000);
    if (report) {
        SetStayOnTop(report->PreviewStayOnTop);
        if (report->PreviewMaximized)
            SetWindowState(TWindowState::wsMaximized);
        FZoom = report->PreviewZoom;
    }
    CreateForm();
    UpdateView();
}

TppPreview::~TppPreview()
{
    // The report's pointer is cleared only if it still names this window, so closing an older
    // preview does not cut off another one.
    if (FReport && FReport->FPreview == this)
        FReport->FPreview = nullptr;
}

double TppPreview::PixelsPerMm() const
{
    // Without pages there is nothing to index or fit, and callers still get a usable factor.
    if (FPages.empty())
        return 1;
    const TppPage& page = FPages[static_cast<size_t>(FCurrent - 1)];
    // One inch is 25.4 mm: at 96 dpi this is about 3.78 pixels per mm, and a zoom of 150 makes it
    // about 5.67.
    const double atHundred = logicalDpiX() / 25.4;
    const QSize room = FScroll ? FScroll->viewport()->size() : size();
    switch (FZoom) {
    case ZoomWholePage:
        // The smaller ratio wins, so that both the width and the height fit.
        return std::min((room.width() - 4) / page.Width, (room.height() - 4) / page.Height);
    case ZoomPageWidth:
        return (room.width() - 4) / page.Width;
    default:
        return atHundred * FZoom / 100.0;
    }
}

void TppPreview::UpdateView()
{
    const int count = PageCount();
    // A new layout may have fewer pages: page 7 of 5 becomes 5. The inner max keeps the upper
    // bound at 1 when there are no pages, as clamp needs ordered bounds.
    FCurrent = std::clamp(FCurrent, 1, std::max(1, count));
    FPageLabel->setText(QStringLiteral("%1 / %2").arg(count ? FCurrent : 0).arg(count));
    FFirst->setEnabled(FCurrent > 1);
    FPrior->setEnabled(FCurrent > 1);
    FNext->setEnabled(FCurrent < count);
    FLast->setEnabled(FCurrent < count);
    if (count) {
        const TppPage& page = FPages[static_cast<size_t>(FCurrent - 1)];
        const double px = PixelsPerMm();
        // Fractions are cut off: A4 at 100 percent and 96 dpi gives 793 by 1122 pixels.
        FView->resize(std::max(1, static_cast<int>(page.Width * px)),
                      std::max(1, static_cast<int>(page.Height * px)));
    }
    // Moving between pages of equal size does not resize the view, so the repaint has to be
    // requested.
    FView->update();
}

void TppPreview::GotoPage(int pageNo)
{
    // The prior, next and last buttons rely on this check: page 0 or one past the end is ignored.
    if (pageNo < 1 || pageNo > PageCount())
        return;
    FCurrent = pageNo;
    UpdateView();
}

void TppPreview::SetZoom(int zoom)
{
    // Percentages are held to 10 to 800, so 5 becomes 10; the fit modes are negative and must pass
    // unchanged.
    FZoom = zoom > 0 ? std::clamp(zoom, 10, 800) : zoom;
    const int index = FZoomBox->findData(FZoom);
    if (index >= 0)
        FZoomBox->setCurrentIndex(index);
    UpdateView();
}

bool TppPreview::btnPrintClick()
{
    if (!FReport)
        return false;
    // The pages on show are printed without a new layout, so expanded sub-reports come out as
    // displayed.
    return FReport->PrintToPrinter(FPages, FReport->ShowPrintDialog);
}

bool TppPreview::btnPdfClick()
{
    TFileDialogOptions options;
    options.Filter = QStringLiteral("Adobe Acrobat Reader|*.pdf");
    options.DefaultExt = QStringLiteral("pdf");
    options.FileName = Caption();
    if (!TModalHub::SaveFileDialog(options))
        return false;
    WritePdfFile(FPages, options.FileName, Caption());
    return true;
}

bool TppPreview::btnJpgClick()
{
    TFileDialogOptions options;
    options.Filter = QStringLiteral("JPG|*.jpg");
    options.DefaultExt = QStringLiteral("jpg");
    options.FileName = Caption();
    if (!TModalHub::SaveFileDialog(options))
        return false;
    // Without a report, the fallbacks equal the defaults of a new TppReport.
    WriteJpegFiles(FPages, options.FileName, FReport ? FReport->JpegResolution : 150,
                   FReport ? FReport->JpegQuality : 90);
    return true;
}

bool TppPreview::ClickAt(QPointF pointMm)
{
    if (!FReport || FPages.empty())
        return false;
    const TppDrawCommand* area = DrillDownAt(FPages[static_cast<size_t>(FCurrent - 1)], pointMm);
    if (!area)
        return false;
    // This is a copy because area points into FPages, which Refresh replaces; a handler that
    // refreshes must not invalidate the values used below.
    const TppDrillDownInfo info = area->DrillDown;
    if (FReport->OnDrillDown)
        FReport->OnDrillDown(info);
    if (!info.SubReport.isEmpty() && info.Bookmark.Valid) {
        if (TppComponent* c = FReport->FindComponent(info.SubReport); c && c->SubReport()) {
            auto& rows = c->SubReport()->ExpandedRows;
            // A click toggles the row: erase returns 0 when the row was closed, and it is then
            // inserted. For row 42 the first click opens and the second closes.
            if (!rows.erase(info.Bookmark.RowId))
                rows.insert(info.Bookmark.RowId);
            Refresh();
        }
    }
    return true;
}

void TppPreview::Refresh()
{
    if (!FReport)
        return;
    // The current page number is left as it is; UpdateView lowers it if the new layout is shorter.
    FPages = RenderReport(*FReport);
    UpdateView();
}

void TppPreview::FormClose(TCloseAction& action)
{
    action = TCloseAction::caFree;
    if (FReport && FReport->OnPreviewFormClose)
        FReport->OnPreviewFormClose(this);
}
