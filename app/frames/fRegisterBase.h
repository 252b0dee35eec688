#pragma once
// TfrmRegisterBase: what every register list window shares. A read-only grid with incremental
// search and a footer count, the commands New, Edit, Delete, Excel and Help (F1; a double click is
// Edit), the grid's column layout in the private folder (not read while "development.txt" lies
// beside the program, always written on close), the focus kept on the same row index after a
// delete, and the user's right checked in every handler that changes the register.

#include "app/uParams.h"
#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <functional>

class QBoxLayout;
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
    // After a dialog: the rows read again and the row `id` focused (0: the dialog stored nothing, the
    // rows still read again, since another workstation may have changed them); the data module's
    // table of the register (shared) is read again too.
    void ShowStoredRow(int id, TDataSet* shared);

protected:
    void BindDataSet(TTable* table);
    // The column shows field of the row of table whose key is its value.
    void SetLookupColumn(const char* column, const char* table, const char* key = "ID",
                         const char* field = "CODE");
    // A further command of the window's bar, before Help.
    QPushButton* AddCommand(const char* name, const QString& text, std::function<void()> handler);
    void FormCreate() override;
    void FormClose(TCloseAction& action) override;

private:
    TRegisterSetup FSetup;
    class QHBoxLayout* FBar = nullptr;
};

// A button of a register dialog's bar: named, with its text and its handler.
QPushButton* AddDialogButton(QWidget* dialog, QBoxLayout* bar, const char* name, const QString& text,
                             std::function<void()> handler);

// The Save and Cancel row of a register's dialog form, with the keys: Ctrl+S (and F10 when withF10)
// save while Save is enabled, Esc cancels, F1 shows the help topic.
struct TDialogButtons {
    QPushButton* Save;
    QPushButton* Cancel;
};
TDialogButtons AddDialogButtons(TForm& dialog, class QFormLayout& form, const QString& saveText,
                                const QString& cancelText, std::function<void()> onSave,
                                std::function<void()> onCancel, bool withF10, const QString& helpTopic);

// The data module's table of a register (shared; none: nothing) read again after a change, so that
// other windows' lookups show it.
void RefreshSharedTable(TDataSet* shared);

// The write-back of a register's dialog, run by the dialog on Save after its checks, so that a save
// that fails keeps the dialog open with what was typed. A refusal or a failure it raises is shown
// (translated in the dialog's section); Cancel after it asks whether to drop the changes.
class TDialogWrite {
public:
    // Set by the register; empty: the dialog writes nothing.
    std::function<void()> Write;
    // Runs Write; true when it stored or there is nothing to write, false (the error shown) when it
    // raised EDatabaseError.
    bool Run(const QString& section);
    // True when the dialog may close unsaved: no write-back failed, or the user drops the changes.
    bool MayDrop(const QString& section) const;
    bool Failed() const { return FFailed; }

private:
    bool FFailed = false;
};

// Ends a dialog of the registers with the result (mrOk, mrCancel): modally, or by closing it.
void CloseDialog(TForm& dialog, int result);

// The folder with the user's settings files, ending in "/".
QString RegisterPrivateFolder();
