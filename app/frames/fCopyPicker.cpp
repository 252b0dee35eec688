/*
 * Lets the user pick one row of a list read by SQL, as the source of a copy. Columns are added
 * first, then ReadList fills the grid and turns Select on only when there are rows. FList,
 * FSource, FLoaded and the state of btnSelect belong together: ForgetList resets them all, and
 * ReadList starts with it. Both ways out meet in FinishChoice, which ends a modal run with a
 * result or just closes the window.
 */
#include "app/frames/fCopyPicker.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCopyPicker::TfrmCopyPicker(QWidget* owner, const QString& name, const QString& caption)
    : TForm(owner, name)
{
    SetCaption(caption);
    auto* layout = new QVBoxLayout(this);
    // An empty layout above the grid, for controls that narrow or describe the list.
    FHeader = new QVBoxLayout;
    layout->addLayout(FHeader);

    FSource = new TDataSource(this);
    Grid = new TDBGrid(this, QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetIncSearch(true);
    Grid->SetDataSource(FSource);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, false);
    // A double click does not pass through the button, so its state is tested here; otherwise a
    // choice could be made with no list behind it.
    Grid->OnDblClick = [this](TDBGrid*) {
        if (btnSelect->isEnabled())
            btnSelectClick();
    };
    // Enter is marked as handled only when it selects; with Select off the key is left to the
    // grid.
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && btnSelect->isEnabled()) {
            btnSelectClick();
            handled = true;
        }
    };
    layout->addWidget(Grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
}

TfrmCopyPicker::~TfrmCopyPicker() = default;

TGridColumn* TfrmCopyPicker::AddColumn(const char* name, const char* field, const char* caption, int width)
{
    return Grid->AddColumn(QLatin1String(name), QLatin1String(field), QLatin1String(caption), width);
}

TGridColumn* TfrmCopyPicker::AddAmountColumn(const char* name, const char* field, const char* caption,
                                             int width)
{
    TGridColumn* column = AddColumn(name, field, caption, width);
    // The part after the semicolon is for negative amounts: 1234.5 shows as 1,234.50 and -1234.5
    // as -1,234.50, with the separators in use.
    column->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    column->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return column;
}

// The field holds a currency's ID and the cell shows its CODE. The currencies table is taken from
// Data at this call, so Data should exist before the columns are added.
TGridColumn* TfrmCopyPicker::AddCurrencyCodeColumn(const char* name, const char* field, const char* caption,
                                                   int width)
{
    TGridColumn* column = AddColumn(name, field, caption, width);
    column->SetKind(TColumnKind::ckLookup);
    column->ListDataSet = Data ? Data->tblCurrencies : nullptr;
    column->ListKeyField = QStringLiteral("ID");
    column->ListFieldName = QStringLiteral("CODE");
    return column;
}

int TfrmCopyPicker::RowCount() const
{
    return FLoaded && FList ? FList->RecordCount() : 0;
}

void TfrmCopyPicker::ForgetList()
{
    FLoaded = false;
    // The source lets go of the query before it is freed, or it would point at a destroyed data
    // set.
    FSource->SetDataSet(nullptr);
    FList.reset();
    btnSelect->setEnabled(false);
}

void TfrmCopyPicker::ReadList(const QString& sql, const QVariantList& values)
{
    ForgetList();
    if (!Data || !Data->database)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Grid->BeginUpdate();
    try {
        FList = OpenOwnQuery(*Data->database, sql, values);
        FSource->SetDataSet(FList.get());
        // Set last, so a query that fails to open leaves the list marked as not read.
        FLoaded = true;
    } catch (const EDatabaseFailure& e) {
        // Select stays off, so nothing is copied from a list that was not read.
        LogProblem(e);
    }
    Grid->EndUpdate();
    QApplication::restoreOverrideCursor();
    // A list that was read but has no rows also leaves Select off.
    btnSelect->setEnabled(HasChoice());
}

bool TfrmCopyPicker::HasChoice() const
{
    return FLoaded && FList && !FList->IsEmpty();
}

// Reads from the grid's current row. Call it only when HasChoice is true, as FList is used without
// a test.
TField* TfrmCopyPicker::ChosenField(const char* name) const
{
    return FList->FieldByName(QLatin1String(name));
}

// Outside a modal run there is no result to return, so the caller has to look at Cancelled.
void TfrmCopyPicker::FinishChoice()
{
    if (IsModal())
        SetModalResult(Cancelled ? mrCancel : mrOk);
    else
        Close();
}

void TfrmCopyPicker::btnCancelClick()
{
    // Must be set before FinishChoice, which derives the modal result from it.
    Cancelled = true;
    FinishChoice();
}
