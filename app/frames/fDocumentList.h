#pragma once
// TfrmDocumentList: the list window of a kind of document (the documents not deleted, by date),
// from which the document's editor picks the document it shows. It lives for the whole run; closing
// hides it. It keeps its own rows (the editor's table is not shared, so the list's order is never
// the editor's), and every move in the list moves the editor to the same document unless the
// row-change switch is on or the editor is editing.
//
// A click or a navigation key that did not move the focus means the rows under the list were
// changed by another user: 200 ms later the list reads its rows again, and a double click in the
// meantime does not close the list.
//
// Each list gives its table, its columns and its editor (the hooks below).

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"

#include <span>
#include <utility>
#include <vector>

class QKeyEvent;
class TGridColumn;
class TTable;
class TTimer;

// What a list's column shows: plain text, a date, an amount, a check box, or the code or name of
// a partner, currency, department, project or immediate payment type looked up by its id.
enum class TDocumentListShows { Text, Date, Money, Check, Partner, Currency, Department, Project, CashType };

struct TDocumentListColumn {
    const char* Name;
    const char* Field;
    const char* Caption; // untranslated
    int Width;
    TDocumentListShows Shows = TDocumentListShows::Text;
};

struct TDocumentListSetup {
    const char* Name;       // window name, e.g. "frmInvoiceOpen"
    const char* Caption;    // untranslated
    const char* Section;    // translation section
    const char* LayoutFile; // grid layout in the private folder
    const char* HelpTopic;
    const char* TableComponent; // e.g. "tblInvoices"
    const char* TableName;
    const char* NumberField; // the document's number, counted in the footer
    std::span<const TDocumentListColumn> Columns;
    const char* SumField = nullptr; // summed in the footer
    // Columns shown only while the code list (a table) holds rows: {column, table}.
    std::vector<std::pair<const char*, const char*>> ShownWithRows;
    const char* PlacementFile = "forms.ini"; // the window's placement in the private folder
};

class TfrmDocumentList : public TfrmRegisterBase {
    Q_OBJECT
public:
    // The list of the caller's class calls CreateForm() when its own columns are set.
    TfrmDocumentList(QWidget* owner, const TDocumentListSetup& list);

    TTable* const Rows;  // the documents listed
    TTable* tblContacts; // every partner, for the names
    QPushButton* btnRefresh;
    TTimer* Timer1;
    // While on, moving the list's rows does not move the editor.
    bool RowChangeOff = false;
    // A click on a cell that did not become current waits for its delayed refresh.
    bool ClickPending = false;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    void btnRefreshClick();
    void Timer1Timer();
    void OpenGridCellClick(int row);
    void OpenGridKeyDown(QKeyEvent* key);
    void OpenGridKeyUp(QKeyEvent* key);
    void OpenGridDblClick();
    // Reads the rows again (row-change switch on meanwhile), staying on the same document.
    void ReadRows();
    // Moves the editor to the focused document and lets it show it.
    void FollowInEditor();
    // The focused document's id; 0 when none.
    int FocusedId() const;

    // Where document `id` stands in the list (-1 when not listed), the list's cursor moved onto it;
    // the rows are read again first when it is not listed or stands at an end.
    struct TPlace {
        int Row = -1;
        int Count = 0;
    };
    TPlace PlaceOf(int id);
    // The document above (step -1) or below (step 1) `id`, the cursor moved onto it; 0 when none.
    int StepFrom(int id, int step);
    // Switches off the filter typed into the grid (its incremental search).
    void ClearGridFilter();

protected:
    // The editor the list leads. EditorMayFollow: it is there and not editing.
    virtual bool EditorMayFollow() const = 0;
    virtual void LocateInEditor(int id) = 0;
    // Sets the editor's Previous and Next and shows its document.
    virtual void ShowInEditor() = 0;
    // Refresh of the list refreshes the editor first.
    virtual void RefreshEditor() = 0;
    // Edit leaves the user in the editor.
    virtual void EditorTakesOver() {}

    TGridColumn* Column(const char* name) const;
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    std::span<const TDocumentListColumn> FColumns;
    QString FSumField;
    std::vector<std::pair<const char*, const char*>> FShownWithRows;
    bool FNamesPartners = false;
    int FKeyRow = -1;
};
