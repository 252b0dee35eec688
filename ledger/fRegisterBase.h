#pragma once
// TfrmRegisterBase: what every register list window shares. A read-only grid with incremental
// search and a footer count, the commands New, Edit, Delete, Excel and Help (F1; a double click is
// Edit), the grid's column layout in the private folder (not read while "development.txt" lies
// beside the program, always written on close), the focus kept on the same row index after a
// delete, and the user's right checked in every handler that changes the register.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <functional>

class QPushButton;
class TDataSet;
class TDataSource;
class TDBGrid;
class TTable;

// A register's fixed texts and files.
struct TRegisterSetup {
    QString Name;       // window name, e.g. "frmAccountsTable"
    QString Caption;    // untranslated
    QString Section;    // translation section
    QString LayoutFile; // grid layout in the private folder, e.g. "g_accountstable.ini"
    QString PlacementFile;
    QString HelpTopic;
    QString RightField; // USERS column of the maintenance right
    QString CountField; // the footer counts it
};

class TfrmRegisterBase : public TForm {
    Q_OBJECT
public:
    TfrmRegisterBase(QWidget* owner, TRegisterSetup setup);
    ~TfrmRegisterBase() override;

    TDBGrid* Grid;
    TDataSource* Source;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDel;
    QPushButton* btnExcel;
    QPushButton* btnHelp;

    virtual void btnNewClick() = 0;
    virtual void btnEditClick() = 0;
    virtual void btnDelClick() = 0;
    // The whole grid to an .xlsx file chosen in the save dialog (proposed in the desktop folder as
    // the caption, a blank and today's short date), then opened.
    void btnExcelClick();
    void btnHelpClick();

    const TRegisterSetup& Setup() const { return FSetup; }
    QString T(const QString& text) const; // translated in the register's section
    void Say(const QString& text) const;  // translated, in the message window
    // False, with the refusal shown, when the user may not change the register.
    bool MayChange() const;
    QString LayoutPath() const;
    // A file name of the caption and the date, with the characters a file name cannot hold blanked.
    QString DatedFileName(const QString& extension) const;
    // Runs remove (true when the row went), then refreshes the rows and focuses the same row index.
    void DeleteKeepingRow(const std::function<bool()>& remove);
    // Runs save (the books' write of a row, returning its id) and focuses that row. A refusal it
    // raises whose text is one of `refusals` is shown (translated in `section`) and the rows are
    // refreshed; false then. The data module's table of the register (shared) is refreshed too.
    bool StoreRow(const std::function<int()>& save, const QStringList& refusals, const QString& section,
                  TDataSet* shared);
    // Deletes the row `id` of the code list through DeleteCodeListRecord (ledger/uDeleteRecords.h),
    // with confirm as its question, showing each use found translated in `section`; the focus stays
    // on the same row index.
    void DeleteListRecord(const QString& listName, int id, const QString& section,
                          const std::function<bool()>& confirm, TDataSet* shared);

protected:
    void BindDataSet(TTable* table);
    // A further command of the window's bar, before Help.
    QPushButton* AddCommand(const char* name, const QString& text, std::function<void()> handler);
    void FormCreate() override;
    void FormClose(TCloseAction& action) override;

private:
    TRegisterSetup FSetup;
    class QHBoxLayout* FBar = nullptr;
};

// The Save and Cancel row of a register's dialog form, with the keys: Ctrl+S (and F10 when withF10)
// save while Save is enabled, Esc cancels, F1 shows the help topic.
struct TDialogButtons {
    QPushButton* Save;
    QPushButton* Cancel;
};
TDialogButtons AddDialogButtons(TForm& dialog, class QFormLayout& form, const QString& saveText,
                                const QString& cancelText, std::function<void()> onSave,
                                std::function<void()> onCancel, bool withF10, const QString& helpTopic);

// Deletes the row `id` of the code list through DeleteCodeListRecord (ledger/uDeleteRecords.h) with
// confirm as its question, showing each use found translated in `section`; true when the row went.
bool RemoveCodeListRow(const QString& listName, int id, const QString& section,
                       const std::function<bool()>& confirm);

// Ends a dialog of the registers with the result (mrOk, mrCancel): modally, or by closing it.
void CloseDialog(TForm& dialog, int result);

// The folder with the user's settings files, ending in "/".
QString RegisterPrivateFolder();
