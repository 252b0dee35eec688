#pragma once
// TfrmInventory ("frmInventory", "Inventory Journal Transaction"), the editor of the inventory
// documents (In, Out, Production, Beginning Balance). One window lives for the whole run; closing
// hides it. While browsing its header editors and line grid show the stored document (INVENTORY,
// INVENTORYDETAILS); New fills the working copies with a new document, Edit takes the document's
// edit lock and copies it there (inventory/uInventoryDocument.h), and every editor shows the copies
// until the edit ends. Nothing stored changes before a save; Save and Delete are not joined yet and
// say so.
//
// The window walks the documents in the order of its list (TfrmInventoryOpen).

#include "app/frames/fDocumentWindow.h"

class QComboBox;
class TfrmInventoryOpen;
class TDocumentEditor;

struct TInventoryEditorState : TDocumentWindowState {
    bool NewSetupRunning = false;
};

namespace InventoryWindowText {
inline const char* const SaveMissing = "Saving inventory transactions is not available in this version";
inline const char* const DeleteMissing = "Deleting inventory transactions is not available in this version";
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

    TInventoryEditorState State;

    // Save and Delete come with the save of the document: until then they say so and write nothing.
    bool SaveDocument() override;
    void doDelete() override;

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
    void BuildHeader();
    void BuildGrid();
    void OpenTables();
    void ShowWorking();
    void LineDone(int lineId, const QString& refusal);
    // The type choice on the shown header's TYPEID.
    void ShowType();
    // After Previous or Next: a document reached without lines means the list changed under it.
    void CheckReachedLines();
};

extern TfrmInventory* frmInventory;
