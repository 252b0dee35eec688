#pragma once
// TfrmCopyPicker, the common body of the modal pickers a new document is copied from (a journal
// transaction, an invoice or bill, a bank or cash payment): fields above a read-only list of earlier
// documents, and "Select" / "Cancel". "Select" is on exactly while a read list has rows, so nothing
// is copied from a list that failed to read; Enter or a double click on the list selects. Each
// picker adds its fields to HeaderLayout(), its columns to Grid, and reads its own row on Select.

#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <QVariantList>
#include <memory>

class QPushButton;
class QVBoxLayout;
class TDataSource;
class TDBGrid;
class TField;
class TGridColumn;
class TQuery;

class TfrmCopyPicker : public TForm {
    Q_OBJECT
public:
    TfrmCopyPicker(QWidget* owner, const QString& name, const QString& caption);
    ~TfrmCopyPicker() override;

    TDBGrid* Grid;
    QPushButton* btnSelect;
    QPushButton* btnCancel;

    // The result: true unless a document was chosen.
    bool Cancelled = true;

    virtual void btnSelectClick() = 0;
    void btnCancelClick();
    // Whether the last reading of the list succeeded, and its rows.
    bool Loaded() const { return FLoaded; }
    int RowCount() const;

protected:
    // Where the picker's own fields go, above the list.
    QVBoxLayout* HeaderLayout() const { return FHeader; }
    TGridColumn* AddColumn(const char* name, const char* field, const char* caption, int width);
    TGridColumn* AddAmountColumn(const char* name, const char* field, const char* caption, int width);
    TGridColumn* AddCurrencyCodeColumn(const char* name, const char* field, const char* caption, int width);

    // Reads the list anew (a failure is logged and leaves Select off); ForgetList drops it.
    void ReadList(const QString& sql, const QVariantList& values);
    void ForgetList();
    // The list's current row, when one was read: the row Select takes.
    bool HasChoice() const;
    TField* ChosenField(const char* name) const;
    // Ends the modal showing (or closes) with the result Cancelled says.
    void FinishChoice();

private:
    QVBoxLayout* FHeader;
    TDataSource* FSource;
    std::unique_ptr<TQuery> FList;
    bool FLoaded = false;
};
