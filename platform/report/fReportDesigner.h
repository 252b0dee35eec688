#pragma once
// TppDesigner, the layout designer: the report's bands one below the other at true size and a
// zoom, a palette of every component kind the renderer draws, selection, moving and sizing with
// the mouse and the arrow keys on a grid, align and same-size commands, delete, copy and paste,
// undo and redo of every change, a property panel, the field list of the report's pipelines,
// preview on the report's data, and the "File" menu that opens and saves layout files. It edits the
// report handed to it in place; saving writes the layout file whole or not at all.

#include "platform/report/uReportDesign.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uSaveChangesQuestion.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QMenu;
class QMenuBar;
class QTabBar;
class TppDesignCanvas;
class TppFieldList;
class TppPropertyPanel;

class TppDesigner : public TForm {
    Q_OBJECT
public:
    explicit TppDesigner(QWidget* owner = nullptr);
    ~TppDesigner() override;

    // Puts a report under the designer. fileName is the layout file it was loaded from (empty: not
    // saved yet; Save then asks for a name); handlers bind the layout's events when a layout text
    // is loaded back (undo, redo, open), besides the handlers the report has bound.
    void SetReport(TppReport* report, const QString& fileName, const TppEventRegistry& handlers = {});
    TppReport* Report() const { return FReport; }
    QString FileName() const { return FFileName; }
    // Whether the layout changed since it was opened or saved.
    bool Modified() const { return FModified; }

    // The mode of a new layout: the "File" menu hidden and "Save and Close" first in the menu bar;
    // off brings the "File" menu back.
    void SetSaveAndCloseMode(bool on);
    bool SaveAndCloseMode() const;
    QMenuBar* MenuBar() const { return FMenuBar; }
    // Runs each time the window is shown.
    std::function<void(TppDesigner*)> OnShow;
    // The question a changed layout asks before it is left (closing, Open): Save, Don't Save or
    // Cancel. By default the platform's question box in English; the program puts its own here.
    std::function<TSaveChangesAnswer()> SaveQuestion;

    // The report and its sub-reports (in component order); one of them is edited at a time.
    std::vector<TppReportBase*> Parts() const;
    TppReportBase* CurrentPart() const;
    int Part() const { return FPart; }
    void SetPart(int index);
    // Bands of the part in print order, and the selection: components of one or more bands, or a
    // band.
    std::vector<TppBand*> Bands() const;
    std::vector<TppComponent*> Selection() const;
    TppComponent* Selected() const; // the first selected component, or nullptr
    // The selected band, or the band of the first selected component.
    TppBand* SelectedBand() const;
    bool IsSelected(const TppComponent* c) const;
    void Select(TppComponent* c, bool add = false);
    void ToggleSelect(TppComponent* c);
    void SelectBand(TppBand* band);
    void SelectAll();
    void ClearSelection();

    // The palette: a kind is armed by its button and placed by the next click on a band.
    void PaletteClick(TppComponentKind kind);
    std::optional<TppComponentKind> PendingKind() const { return FPendingKind; }

    // Edits; each is one step of undo.
    TppComponent* AddComponent(TppComponentKind kind, TppBand* band, QPointF posMm);
    // A field dropped from the field list: a data text bound to it.
    TppComponent* DropField(const QString& pipeline, const QString& field, TppBand* band, QPointF posMm);
    void MoveSelection(double dxMm, double dyMm);
    void ResizeSelection(double dwMm, double dhMm);
    // An arrow key: moves the selection one grid step (0.1 mm with Ctrl); with Shift it sizes it.
    bool ArrowKey(int key, Qt::KeyboardModifiers modifiers);
    void AlignSelection(TppAlign how);
    void SameSizeSelection(TppSameSize how);
    void DeleteSelection();
    void CopySelection();
    void CutSelection();
    // Pastes copied components into the selected band (the first band when none); false when
    // there is nothing to paste.
    bool Paste();
    // Applies an edit to every selected component, or to the selected band.
    void ChangeSelection(const std::function<void(TppComponent&)>& edit);
    void ChangeBand(const std::function<void(TppBand&)>& edit);
    // A change made in steps (a mouse drag): BeginChange keeps the layout from before it and
    // EndChange records it as one step; Dragged repaints in between.
    void BeginChange();
    void EndChange();
    void Dragged();
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;

    // The grid: positions moved or placed with the mouse land on it when snapping is on.
    bool SnapToGrid() const;
    void SetSnapToGrid(bool on);
    double GridSize() const { return FGridSize; }
    double Snap(double mm) const;
    int Zoom() const { return FZoom; }
    void SetZoom(int percent);

    // Menu handlers. Save writes the layout to its file (asks for a name when it has none); a
    // failed write is told and keeps the old file whole. Open refuses a file the report layer
    // cannot read with a message, leaving the layout as it was. Save and Close runs the "File"
    // menu's save and closes when it saved. Preview lays the report out on its data.
    bool mniFileOpenClick();
    bool mniFileSaveClick();
    bool mniFileSaveAsClick();
    bool mniSaveAndCloseClick();
    bool mniPreviewClick();
    // Open and save without the file dialog.
    bool OpenFile(const QString& fileName);
    bool SaveTo(const QString& fileName);

    TppDesignCanvas* Canvas() const { return FCanvas; }
    TppPropertyPanel* Properties() const { return FProperties; }
    TppFieldList* FieldList() const { return FFields; }

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;

private:
    void BuildMenus();
    QAction* AddAction(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key,
                       std::function<void()> handler);
    // After any change: marks the layout modified when it changed, repaints, refreshes the panel.
    void Changed();
    void Refresh();
    // One step of undo over the selection, when it has at least that many components.
    void ChangeComponents(const std::function<void(const std::vector<TppComponent*>&)>& edit, size_t atLeast);
    // Asks whether to save a changed layout; false when the person cancels or the save fails, which
    // keeps the layout as it is.
    bool AskSave();
    // A component's place as indexes: band in Bands(), component in its band.
    std::pair<int, int> RefOf(const TppComponent* c) const;
    TppComponent* Resolve(const std::pair<int, int>& ref) const;

    TppReport* FReport = nullptr;
    QString FFileName;
    std::unique_ptr<TppLayoutHistory> FHistory;
    QByteArray FSavedText;   // the layout as opened or saved
    QByteArray FChangeStart; // BeginChange's layout
    bool FModified = false;
    std::vector<std::pair<int, int>> FSelection;
    int FBand = -1;
    int FPart = 0; // in Parts()
    std::optional<TppComponentKind> FPendingKind;
    double FGridSize = 1;
    int FZoom = 100;

    QMenuBar* FMenuBar = nullptr;
    QMenu* FFileMenu = nullptr;
    QAction* FSaveAndClose = nullptr;
    QAction* FSnap = nullptr;
    QAction *FUndoAction = nullptr, *FRedoAction = nullptr;
    QActionGroup* FPalette = nullptr;
    QComboBox* FZoomBox = nullptr;
    QTabBar* FParts = nullptr;
    TppDesignCanvas* FCanvas = nullptr;
    TppPropertyPanel* FProperties = nullptr;
    TppFieldList* FFields = nullptr;
};
