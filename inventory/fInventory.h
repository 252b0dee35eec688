#pragma once
// TfrmInventory ("frmInventory", "Inventory Journal Transaction"), the editor of the inventory
// documents (In, Out, Production, Beginning Balance). One window lives for the whole run; closing
// hides it. While browsing its header editors and line grid show the stored document (INVENTORY,
// INVENTORYDETAILS); New fills the working copies with a new document, Edit takes the document's
// edit lock and copies it there (inventory/uInventoryDocument.h), and every editor shows the copies
// until the edit ends. Nothing stored changes before a save: Save and Delete run the books' save and
// delete (inventory/uInventorySave.h), each one unit of work.
//
// The window walks the documents in the order of its list (TfrmInventoryOpen).

#include "app/frames/fDocumentWindow.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class TGridColumn;
class QMenu;
enum class TJournalPrintAction;
class TJournalPrint;
class TfrmInventoryOpen;
class TDocumentEditor;
class Exception;

struct TInventoryEditorState : TDocumentWindowState {
    bool NewSetupRunning = false;
    QString ProposedNumber;         // the number the counter proposed for the new document
    bool MemoryQueryFailed = false; // a query over the working lines failed: Save refuses
    bool IncompleteLineSeen = false;
    bool SaveRefused = false;
    bool CloseAllowed = true;
    // Set by the quick-add of an item (11): the item list's next close takes nothing.
    int ItemQuickAddTag = 0;
    // Whether the company keeps projects and cost centres: the "P" and "C" columns may show.
    bool ProjectsKept = false;
    bool CostCentersKept = false;
};

namespace InventoryWindowText {
// Told by the frame's Delete only while no delete command is set.
inline const char* const DeleteMissing = "Deleting inventory transactions is not available in this version";
inline const char* const PrintFailed = "Printing failed. Please check your printer settings";
} // namespace InventoryWindowText

class TfrmInventory : public TfrmDocumentWindow {
    Q_OBJECT
public:
    explicit TfrmInventory(QWidget* owner = nullptr);
    ~TfrmInventory() override;

    TTable* tblInventory;
    TTable* tblInventoryDetails;
    TMemTable* tblMInventory;
    TMemTable* tblMInventoryDetails;
    TDataSource* srcInventory; // the header editors' source: stored or working
    QComboBox* lstType;        // the document's type, TYPEID 1..4
    TDBEdit* edtComment;
    QToolButton* btnInsertNewRow;
    QToolButton* btnDelRow;
    QToolButton* btnUp;
    QToolButton* btnDown;
    // "Settings": the inventory settings (number series); "Help" and F1: the window's help topic.
    QToolButton* btnSettings = nullptr;
    QToolButton* btnHelp = nullptr;
    void btnSettingsClick();
    void btnHelpClick();

    TInventoryEditorState State;

    // Save: the books' save of the working copies; a refusal keeps the edit under its lock.
    bool SaveDocument() override;
    // Delete of the shown document with its transaction, splits and stock moves.
    void doDelete() override;
    // The issue pricing of a working line after its item was chosen or its quantity changed, and on
    // a Production document the production cost.
    void PriceLine(int lineId, bool articleChosen);
    // "P" (projects true) and "C" of the current line: the split dialog with the line's amount as
    // the line allocates it; Save puts the split's total into the line's PROJECTSUM / EXPENSESUM.
    void SplitLineClick(bool projects);
    // The production cost: the first line takes the materials' cost.
    void btnArvutaTootmineClick();
    // The transaction's printout: Save first while editing; "No transaction found" without one. The
    // button previews; its drop-down prints (dxBarButton4) or saves a PDF (dxBarButton5).
    void btnBatchClick() override;
    void BatchPrintClick(TJournalPrintAction action);
    QMenu* popPrint2 = nullptr;
    QAction* dxBarButton4 = nullptr;
    QAction* dxBarButton5 = nullptr;
    // Where "Save As PDF" writes; empty: the desktop folder.
    QString FilesFolder;

    // States.
    void EnterBrowseState() override;
    void viewmodeClick() { EnterBrowseState(); }
    void editmodeClick();

    // Commands.
    bool StartNewDocument() override;
    void btnSaveClick() override;
    // Save, then New when the save ended the edit; ignored for a second after New.
    void btnSaveAndNewClick() override;
    void btnRecurringClick() override {}
    bool CopyFromEarlierDocument(bool) override { return false; }
    void btnEditClick() override;
    void btnCancelClick() override;
    void btnPrevClick() override;
    void btnNextClick() override;
    void btnOpenClick() override;
    void paintboxClick() override {}
    // The type chosen while editing: a new document is proposed the number of the new type's series.
    void lstTypeChange(int index);
    // ---- Typing the lines ----
    // The amount rule on the current working line: the amount follows quantity x price.
    void doEditGrid();
    // The item chosen on the current line fills it; an item refused leaves the line without item.
    void ApplyArticle();
    // A quantity or price taken on the current line: its amount, and after a quantity the line's
    // price (issue pricing, or the item's purchase price), and on a production document the cost.
    void LineValueChanged(bool quantity);
    // Whether the price of the current line may be typed.
    bool CanChangePrice() const;
    // The quick-add of an item on the lines (tag 5): the list held closed after the card, the card's
    // type fixed except for a production material, the new item put into the current line.
    void HoldItemDropDown();
    bool InventoryTypeChangeable() const;
    void PutItem(int itemId);
    // The department column and editor shown when the company keeps departments; "P" and "C" when
    // it keeps projects and cost centres, and never on a production document.
    void ShowDimensionColumns();
    void ShowSplitColumns();
    // Keys of the grid while editing; true when the key was used.
    bool cxItemsKeyDown(int key, bool editorOpen);
    // Whether a cell editor may open on the column of the current line.
    bool cxItemsEditing(TGridColumn* column);
    // The quick-add's registration with the main window (the item strip of the lines).
    static void RegisterQuickAdd();
    QLabel* lblDivision = nullptr;

    // Line commands on the working lines: insert after the current line, delete, move up, down.
    void btnInsertNewRowClick();
    void btnDelRowClick();
    void btnUpClick();
    void btnDownClick();
    // The working line the grid's cursor is on; 0 when none.
    int CurrentLineId() const;

    void ShowDocument() override;
    // The total of the shown lines.
    void RecalcTotals() override;

    TfrmInventoryOpen& List();
    // The dispatch's entry for the module letter 'L'.
    static TDocumentEditor* DocumentEditor();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    // Ctrl+N New, Ctrl+S Save, F10 Save + Add New, each while enabled.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

    TfrmDocumentList& DocumentList() override;
    TfrmDocumentList* ExistingList() const override;
    void PrepareWorkingCopies(TDatabase& database, bool empty) override;
    TDocumentWindowState& DocumentState() override { return State; }
    bool FillingNewDocument() const override { return State.NewSetupRunning; }
    void ClearEmptyList() override;
    void HeaderEditorsWritable(bool writable) override;
    void PrintClick(bool preview) override;

private:
    void BuildSettingsAndHelp();
    void BuildHeader();
    void BuildGrid();
    void OpenTables();
    void ShowWorking();
    void LineDone(int lineId, const QString& refusal);
    // A quantity or price about to be taken into the focused line: true, after telling the user as
    // the save would, when the line's figures may not be held with it.
    bool FiguresRefused(double quantity, double price);
    // The issue pricing failed: nothing further is priced and Save refuses until the next load.
    void PricingFailed(const Exception& e);
    void BuildLineEditing();
    // The type choice on the shown header's TYPEID.
    void ShowType();
    // After Previous or Next: a document reached without lines means the list changed under it.
    void CheckReachedLines();

    std::unique_ptr<TJournalPrint> BatchPrint;
};

extern TfrmInventory* frmInventory;
