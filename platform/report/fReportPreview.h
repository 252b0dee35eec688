#pragma once
// The preview window of a report: the laid-out pages with zoom and page navigation, printing
// through the print dialog, PDF and JPEG export, and drill-down clicks that report the row an area
// stands for (opening or closing a collapsed sub-report under it).

#include "platform/ui/uWindowLayer.h"
#include "platform/report/uReportEngine.h"
#include "platform/ui/uForm.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TppPageView;

class TppPreview : public TForm {
    Q_OBJECT
public:
    // Zoom choices besides a percentage.
    static constexpr int ZoomWholePage = -1;
    static constexpr int ZoomPageWidth = -2;

    // Without an owner, a modal window that is up owns the preview, which is then modal itself.
    TppPreview(TppReport* report, TppPageList pages, QWidget* owner = nullptr);
    ~TppPreview() override;

    TppReport* Report() const { return FReport; }
    const TppPageList& Pages() const { return FPages; }
    int PageCount() const { return static_cast<int>(FPages.size()); }
    int CurrentPage() const { return FCurrent; } // 1-based
    void GotoPage(int pageNo);
    int Zoom() const { return FZoom; }
    void SetZoom(int zoom);
    // Device pixels per millimetre at the current zoom.
    double PixelsPerMm() const;

    // Button handlers.
    void btnFirstClick() { GotoPage(1); }
    void btnPriorClick() { GotoPage(FCurrent - 1); }
    void btnNextClick() { GotoPage(FCurrent + 1); }
    void btnLastClick() { GotoPage(PageCount()); }
    // Prints with the print dialog (as the report asks); false when cancelled.
    bool btnPrintClick();
    // Asks for a file name and writes the pages there; false when cancelled.
    bool btnPdfClick();
    bool btnJpgClick();
    // A click on the current page at a point in millimetres; true when it hit a drill-down area.
    bool ClickAt(QPointF pointMm);

    // Lays the report out again (after a sub-report was opened or closed), staying on the page.
    void Refresh();
    // The report is going away: the preview keeps its pages but can no longer print or drill down.
    void DetachReport() { FReport = nullptr; }

protected:
    void FormClose(TCloseAction& action) override;

private:
    void UpdateView();

    TppReport* FReport;
    TppPageList FPages;
    int FCurrent = 1;
    int FZoom = 100;
    TppPageView* FView = nullptr;
    QScrollArea* FScroll = nullptr;
    QLabel* FPageLabel = nullptr;
    QComboBox* FZoomBox = nullptr;
    QPushButton *FFirst = nullptr, *FPrior = nullptr, *FNext = nullptr, *FLast = nullptr;
};
