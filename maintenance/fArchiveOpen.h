#pragma once
// TfrmArchiveOpen, "Open Archive": the archive register as a grid over the archive window's own rows,
// newest start first; moving in the grid moves the archive window, which shows that archive in view
// mode. The layout is kept in "grid_archive.ini"; Excel exports the grid as a spreadsheet.

#include "platform/ui/uForm.h"

class QPushButton;
class TDBGrid;
class TfrmArchive;

class TfrmArchiveOpen : public TForm {
    Q_OBJECT
public:
    explicit TfrmArchiveOpen(TfrmArchive* archive);
    ~TfrmArchiveOpen() override;

    TDBGrid* OpenGrid;
    QPushButton* btnEdit;
    QPushButton* btnExcel;
    QPushButton* btnHelp;

    void btnEditClick();
    // Asks for the file, writes the grid, opens it; false when the user declined or it failed.
    bool btnExcelClick();
    void Action1Execute();
    // The archive window's register was read again.
    void RowsChanged();
    void SetGridEnabled(bool enabled);
    // A cell clicked or a moving key released: the archive window shows the row in view mode.
    void RowMoved();

protected:
    void FormCreate() override;
    void FormClose(TCloseAction& action) override;

private:
    QString LayoutFile() const;
    TfrmArchive* FArchive;
};
