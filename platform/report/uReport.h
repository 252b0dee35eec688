#pragma once
// Reports built in code or loaded from a layout file: page setup, bands, groups, components placed
// in millimetres, data pipelines over datasets, sub-reports, events, and the output settings
// (device, copies, print dialog, file name). TppReport::Print sends the laid-out pages to the
// device; the engine (uReportEngine.h) does the layout.

#include "platform/db/uDataSet.h"
#include "platform/rtl/uExceptions.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

ZOLBEK_EXCEPTION_CLASS(EReportError, Exception)

class TppObject;
class TppComponent;
class TppBand;
class TppGroup;
class TppReportBase;
class TppChildReport;
class TppReport;
class TppPreview;
struct TppDrillDownInfo;
struct TppPage;
using TppPageList = std::vector<TppPage>;

// Handlers. A notify handler gets the band, group, component or report it fires for; a text
// handler may change the text about to be printed; a calc handler supplies a calculated value.
using TppNotifyEvent = std::function<void(TppObject* sender)>;
using TppTextEvent = std::function<void(TppObject* sender, QString& text)>;
using TppCalcEvent = std::function<void(TppObject* sender, QVariant& value)>;

// Handlers by name, filled by the window that owns a report; layout files name their handlers.
struct TppEventRegistry {
    std::map<QString, TppNotifyEvent> Notify;
    std::map<QString, TppTextEvent> Text;
    std::map<QString, TppCalcEvent> Calc;
};

// The names by which events are stored and bound.
namespace ppEvents {
inline const QString BeforePrint = QStringLiteral("BeforePrint");
inline const QString AfterGenerate = QStringLiteral("AfterGenerate");
inline const QString AfterPrint = QStringLiteral("AfterPrint");
inline const QString OnPrint = QStringLiteral("OnPrint");
inline const QString OnGetText = QStringLiteral("OnGetText");
inline const QString OnCalc = QStringLiteral("OnCalc");
inline const QString OnNoData = QStringLiteral("OnNoData");
} // namespace ppEvents

struct TppFont {
    QString Name = QStringLiteral("DejaVu Sans");
    double Size = 8; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;
    bool operator==(const TppFont&) const = default;
};

enum class TppOrientation { Portrait, Landscape };

struct TppPageSetup {
    // "A4", "A5", "A3", "Letter", "Legal"; any other name keeps the width and height given.
    QString PaperName = QStringLiteral("A4");
    TppOrientation Orientation = TppOrientation::Portrait;
    double PaperWidth = 210; // mm, as printed (landscape already turned)
    double PaperHeight = 297;
    double MarginLeft = 6.35, MarginTop = 6.35, MarginRight = 6.35, MarginBottom = 6.35;

    // Sets the paper by name; raises EReportError for an unknown name.
    void SetPaper(const QString& name, TppOrientation orientation = TppOrientation::Portrait);
    void SetMargins(double all) { MarginLeft = MarginTop = MarginRight = MarginBottom = all; }
};

// A named part of a report: band, group, component or report.
class TppObject {
public:
    explicit TppObject(const QString& name = {}) : FName(name) {}
    virtual ~TppObject() = default;
    TppObject(const TppObject&) = delete;
    TppObject& operator=(const TppObject&) = delete;

    const QString& Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    int Tag = 0;

    // Handlers by event name (ppEvents); the name of a handler bound from a layout file is kept
    // so that the layout saves it back.
    std::map<QString, TppNotifyEvent> NotifyEvents;
    std::map<QString, TppTextEvent> TextEvents;
    std::map<QString, TppCalcEvent> CalcEvents;
    std::map<QString, QString> HandlerNames;

    void SetEvent(const QString& event, TppNotifyEvent handler) { NotifyEvents[event] = std::move(handler); }
    void SetTextEvent(const QString& event, TppTextEvent handler) { TextEvents[event] = std::move(handler); }
    void SetCalcEvent(const QString& event, TppCalcEvent handler) { CalcEvents[event] = std::move(handler); }
    void Fire(const QString& event);
    void FireText(const QString& event, QString& text);
    void FireCalc(const QString& event, QVariant& value);

private:
    QString FName;
};

// A dataset exposed to a report under a user name. A detail pipeline follows its master: only the
// rows whose DetailFields equal the master's current MasterFields are traversed (a dataset that is
// already a detail by its own MasterSource needs no link here).
class TppDBPipeline {
public:
    TppDBPipeline(const QString& userName, TDataSet* dataSet) : FUserName(userName), FDataSet(dataSet) {}
    const QString& UserName() const { return FUserName; }
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }

    TppDBPipeline* MasterPipeline = nullptr;
    QString MasterFields; // "ID" or "A;B"
    QString DetailFields; // the same count, in order

    // The field's value at the current row; raises EReportError when the field does not exist.
    TField* Field(const QString& fieldName) const;

private:
    QString FUserName;
    TDataSet* FDataSet;
};

enum class TppComponentKind {
    Label,          // fixed text
    DBText,         // a pipeline field, formatted
    Calc,           // text from the OnCalc handler, formatted
    Memo,           // fixed text that wraps and stretches its band
    DBMemo,         // a pipeline field that wraps and stretches
    DBCalc,         // running total of a pipeline field
    SystemVariable, // page number, page count, "page X of Y", print date and time
    Line,
    Shape,
    Image,
    CheckBox,
    SubReport,
};

enum class TppAlignment { Left, Center, Right };
enum class TppCalcType { Sum, Count, Min, Max, Average };
enum class TppSysVar { PageNo, PageCount, PageNoDesc, PrintDate, PrintTime, PrintDateTime };
enum class TppShapeType { Rectangle, RoundRect, Ellipse };
enum class TppSubReportStyle { Child, Section };
// What a (sub-)report without rows prints: title and summary bands anyway, nothing, or the
// no-data band.
enum class TppNoDataBehavior { BlankReport, Hide, NoDataBand };

class TppComponent : public TppObject {
public:
    TppComponent(TppComponentKind kind, const QString& name);
    ~TppComponent() override;

    TppComponentKind Kind() const { return FKind; }
    TppBand* Band() const { return FBand; }
    bool IsText() const;

    // Place and size in mm inside the band.
    double Left = 0, Top = 0, Width = 30, Height = 4.5;
    bool Visible = true;
    TppFont Font;
    QColor Background; // invalid: transparent
    TppAlignment Alignment = TppAlignment::Left;
    bool AutoSize = false; // a label grows to its text
    bool WordWrap = false;
    bool Stretch = false; // the band grows with the text
    bool Frame = false;   // texts: a box around the text in PenColor and PenWidth

    // The text: set for labels and memos, computed at generation for the others; handlers may
    // change it (AfterGenerate, OnGetText).
    QString Text;
    QString Caption() const { return Text; }
    void SetCaption(const QString& text) { Text = text; }

    // Data.
    QString DataPipeline;
    QString DataField;
    QString DisplayFormat; // FormatFloat pattern for numbers, FormatDateTime pattern for dates
    bool BlankWhenZero = false;

    // Running totals.
    TppCalcType CalcType = TppCalcType::Sum;
    QString ResetGroup; // empty: over the whole (sub-)report
    bool ResetOnPage = false;

    // System variable; DisplayFormat is the pattern of PageNoDesc ("Page %1 of %2" when empty) and
    // the date pattern of the print date and time.
    TppSysVar VarType = TppSysVar::PageNo;

    // Lines and shapes (a line runs along the top edge, or the left edge when vertical).
    bool LineVertical = false;
    double PenWidth = 0.5; // points
    QColor PenColor = Qt::black;
    QColor BrushColor; // invalid: not filled
    TppShapeType ShapeType = TppShapeType::Rectangle;

    // Images: a file, a blob field of the pipeline, or the picture itself.
    QString FileName;
    QImage Picture;
    bool ImageStretch = false;
    bool KeepAspect = true;
    bool ImageCenter = false;

    // Check box: fixed, or the field's boolean when DataField is set.
    bool Checked = false;

    // A click on the component in the preview reports its row; with DrillDownSubReport it opens or
    // closes that collapsed sub-report under the row.
    bool DrillDown = false;
    QString DrillDownSubReport;

    // Sub-report component.
    TppChildReport* SubReport() const { return FSubReport.get(); }

private:
    friend class TppBand;
    TppComponentKind FKind;
    TppBand* FBand = nullptr;
    std::unique_ptr<TppChildReport> FSubReport;
};

enum class TppBandType { Title, PageHeader, GroupHeader, GroupFooter, Detail, Summary, PageFooter, NoData };

class TppBand : public TppObject {
public:
    TppBand(TppBandType type, TppReportBase* report, const QString& name = {});
    ~TppBand() override;

    TppBandType Type() const { return FType; }
    TppReportBase* Report() const { return FReport; }
    TppGroup* Group() const { return FGroup; }

    double Height = 10; // mm; grows with stretching components and sub-reports
    bool Visible = true;
    bool PrintOnFirstPage = true; // page header and footer

    const std::vector<std::unique_ptr<TppComponent>>& Components() const { return FComponents; }
    TppComponent* Add(std::unique_ptr<TppComponent> component);
    // Takes the component out of the band; the caller owns it.
    std::unique_ptr<TppComponent> Remove(TppComponent* component);
    TppComponent* Add(TppComponentKind kind, const QString& name, double left, double top, double width,
                      double height);
    TppComponent* AddLabel(const QString& name, const QString& text, double left, double top, double width,
                           double height = 4.5);
    TppComponent* AddDBText(const QString& name, const QString& pipeline, const QString& field, double left,
                            double top, double width, double height = 4.5);
    TppComponent* AddLine(const QString& name, double left, double top, double length, bool vertical = false);
    TppChildReport* AddSubReport(const QString& name, const QString& pipeline, double top);

private:
    friend class TppGroup;
    TppBandType FType;
    TppReportBase* FReport;
    TppGroup* FGroup = nullptr;
    std::vector<std::unique_ptr<TppComponent>> FComponents;
};

// A group breaks when the break field's value (or the break handler's text) changes.
class TppGroup : public TppObject {
public:
    TppGroup(TppReportBase* report, const QString& name);
    ~TppGroup() override;

    QString BreakField;
    TppTextEvent OnGetBreakValue; // sender is the group; gives the break text instead of a field
    QString BreakHandlerName;     // the bound handler's name, kept for saving
    bool KeepTogether = false;    // a group that would break across pages starts on a new page
    bool NewPage = false;         // each group starts on a new page
    bool ReprintHeader = false;   // the header prints again at the top of each further page

    TppBand* Header() const { return FHeader.get(); }
    TppBand* Footer() const { return FFooter.get(); }
    TppReportBase* Report() const { return FReport; }

private:
    TppReportBase* FReport;
    std::unique_ptr<TppBand> FHeader, FFooter;
};

// What a report and a sub-report share: the pipeline they traverse, bands and groups.
class TppReportBase : public TppObject {
public:
    explicit TppReportBase(const QString& name = {});
    ~TppReportBase() override;

    QString DataPipeline; // user name of the traversed pipeline; empty: one detail band
    TppNoDataBehavior NoDataBehavior = TppNoDataBehavior::BlankReport;

    // The band of a type, created on first use (not for group bands).
    TppBand* Band(TppBandType type);
    TppBand* FindBand(TppBandType type) const;
    TppBand* Title() { return Band(TppBandType::Title); }
    TppBand* PageHeader() { return Band(TppBandType::PageHeader); }
    TppBand* Detail() { return Band(TppBandType::Detail); }
    TppBand* Summary() { return Band(TppBandType::Summary); }
    TppBand* PageFooter() { return Band(TppBandType::PageFooter); }
    TppBand* NoData() { return Band(TppBandType::NoData); }
    const std::vector<std::unique_ptr<TppBand>>& Bands() const { return FBands; }

    // Groups from the outermost to the innermost.
    TppGroup* AddGroup(const QString& name, const QString& breakField = {});
    const std::vector<std::unique_ptr<TppGroup>>& Groups() const { return FGroups; }
    TppGroup* FindGroup(const QString& name) const;

    // The main report this one belongs to.
    virtual TppReport* MainReport() = 0;

    // Every band of this report and of its groups (not of sub-reports), in print order.
    std::vector<TppBand*> AllBands() const;
    // A component by name in this report or its sub-reports; nullptr when none.
    TppComponent* FindComponent(const QString& name) const;
    // Every component, sub-reports included, in band order.
    std::vector<TppComponent*> AllComponents() const;
    TppBand* FindBandByName(const QString& name) const;

protected:
    void ClearBandsAndGroups();

private:
    std::vector<std::unique_ptr<TppBand>> FBands;
    std::vector<std::unique_ptr<TppGroup>> FGroups;
};

class TppChildReport : public TppReportBase {
public:
    TppChildReport(TppComponent* owner);
    TppComponent* Owner() const { return FOwner; }
    TppReport* MainReport() override;

    TppSubReportStyle Style = TppSubReportStyle::Child;
    // When off, the sub-report prints only under the master rows in ExpandedRows (row keys of the
    // master pipeline), which drill-down clicks in the preview toggle.
    bool ExpandAll = true;
    std::set<qint64> ExpandedRows;

private:
    TppComponent* FOwner;
};

// A drill-down click: the component, the pipeline and the row it stands for.
struct TppDrillDownInfo {
    QString ComponentName;
    QString PipelineName;
    TBookmark Bookmark;
    int RecNo = 0;
    QString SubReport;
};

namespace ppDevice {
inline const QString Screen = QStringLiteral("Screen");
inline const QString Printer = QStringLiteral("Printer");
inline const QString PDF = QStringLiteral("PDF");
inline const QString JPEG = QStringLiteral("JPEG Image File");
} // namespace ppDevice

class TppReport : public TppReportBase {
public:
    explicit TppReport(const QString& name = {});
    ~TppReport() override;
    TppReport* MainReport() override { return this; }

    TppPageSetup Page;
    bool TwoPass = false;
    // What the user reads as the report's name (translated): its preview window's title, the name
    // its preview proposes for a file and the printed document's title. Empty: the component name.
    QString Caption;
    QString DisplayName() const { return Caption.isEmpty() ? Name() : Caption; }

    // Pipelines by user name; the report owns them.
    TppDBPipeline* AddPipeline(const QString& userName, TDataSet* dataSet);
    TppDBPipeline* FindPipeline(const QString& userName) const;
    TppDBPipeline* Pipeline(const QString& userName) const; // raises when missing
    const std::vector<std::unique_ptr<TppDBPipeline>>& Pipelines() const { return FPipelines; }

    // Output settings.
    QString DeviceType = ppDevice::Screen;
    bool ShowPrintDialog = true;
    int Copies = 1;
    QString PrinterName = QStringLiteral("Default"); // "Default" or empty: the system's default
    bool AllowPrintToFile = false;
    QString TextFileName; // output file of "PDF" and "JPEG Image File" (and of the printer
                          // when printing to a file is allowed)
    bool OpenFileAfterWrite = false;
    int JpegResolution = 150; // dots per inch
    int JpegQuality = 90;
    bool PreviewMaximized = true;
    int PreviewZoom = 100;
    bool PreviewStayOnTop = false;

    // Report events: no rows (sender is the report), the preview window made and closed, a
    // drill-down click in the preview, the print dialog closed (ok or not).
    TppNotifyEvent OnNoData;
    std::function<void(TppPreview*)> OnPreviewFormCreate;
    std::function<void(TppPreview*)> OnPreviewFormClose;
    std::function<void(const TppDrillDownInfo&)> OnDrillDown;
    std::function<void(bool accepted)> OnPrintDialogClose;

    // Sends the report to DeviceType. Screen: shows the preview (not modal) and returns it through
    // Preview(). Printer: false when the print dialog was cancelled. Files raise EInOutError when
    // they cannot be written; an unknown device raises EReportError.
    bool Print();
    TppPreview* Preview() const { return FPreview; }
    // Writes the report to the PDF file without a dialog (device, file and opening set for it);
    // opens the file afterwards when asked. Raises EInOutError as Print does.
    void PrintToPdfFile(const QString& path, bool openAfterWrite);
    // The report as a PDF in memory (for e-mail attachments).
    QByteArray PrintToPdfBytes();
    // Prints laid-out pages with the report's printer settings, through the print dialog when
    // asked; false when the dialog was cancelled.
    bool PrintToPrinter(const TppPageList& pages, bool showDialog);

    // Back to the settings of a new report (device, dialog, copies, file), keeping the layout.
    void ResetOutput();
    // Drops bands, groups and components (pipelines stay), before a layout is loaded.
    void ClearLayout();

private:
    friend class TppPreview;
    std::vector<std::unique_ptr<TppDBPipeline>> FPipelines;
    TppPreview* FPreview = nullptr;
};
