/*
 * Shows payments in a read-only list that leads an editor: a click or a released key asks
 * FollowInEditor to take the editor to the focused row, then SetEditorSteps runs. When a click
 * cannot be followed, RefreshPending is set and Timer1 reports the change and reloads the rows a
 * moment later, outside the grid's click handling. Choosing a row by double click or Enter closes
 * the list, which only hides it.
 */
#include "payments/fPaymentListBase.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

TfrmPaymentListBase::TfrmPaymentListBase(QWidget* owner, TRegisterSetup setup)
    : TfrmRegisterBase(owner, std::move(setup))
{
    SetDefaultCloseAction(TCloseAction::caHide);
    // The table is read-only, so adding and deleting have no place here.
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    tblList = new TTable(this);
    tblList->SetName(QStringLiteral("tblList"));
    tblList->SetTableName(QStringLiteral("PAYMENTS"));
    tblList->SetIndexFieldNames(QStringLiteral("DATE;ID"));
    tblList->SetReadOnly(true);
    BindDataSet(tblList);
    Grid->OnDblClick = [this](TDBGrid*) { OpenGridDblClick(); };
    Grid->OnCellClick = [this](TDBGrid*, int, TGridColumn*) { OpenGridCellClick(); };
    Grid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) { OpenGridKeyUp(key); };
    // Made switched off; only a click that could not be followed starts it, for 200 ms.
    Timer1 = new TTimer(this, QStringLiteral("Timer1"), 200, false);
    Timer1->OnTimer = [this](TTimer*) { Timer1Timer(); };
}

TfrmPaymentListBase::~TfrmPaymentListBase() = default;

void TfrmPaymentListBase::AddListColumns(const TPaymentListColumn* columns, int count)
{
    for (int i = 0; i < count; ++i)
        Grid->AddColumn(QLatin1String(columns[i].Name), QLatin1String(columns[i].Field),
                        QLatin1String(columns[i].Caption), columns[i].Width);
    // Comes after the loop so that the styles meet the finished columns.
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, true);
}

void TfrmPaymentListBase::LookupColumn(const char* column, const char* key, const char* shown)
{
    // The column must already have been added by AddListColumns, as its settings are changed right
    // away.
    TGridColumn* c = Grid->ColumnByName(QLatin1String(column));
    c->SetKind(TColumnKind::ckLookup);
    c->ListKeyField = QLatin1String(key);
    c->ListFieldName = QLatin1String(shown);
}

void TfrmPaymentListBase::OpenRows(const QString& filter)
{
    tblList->SetDatabase(Data->database);
    // Database and filter are set before the table opens, so the first read is already filtered;
    // an open table is read again.
    tblList->SetFilter(filter);
    tblList->SetFiltered(true);
    if (tblList->Active())
        tblList->Refresh();
    else
        tblList->Open();
}

void TfrmPaymentListBase::SetHelpHandler(std::function<void()> help)
{
    // Drops every receiver of the button's click, otherwise the earlier help would open beside the
    // new one. The runHelp action gets the same treatment.
    QObject::disconnect(btnHelp, &QPushButton::clicked, nullptr, nullptr);
    connect(btnHelp, &QPushButton::clicked, this, help);
    if (auto* key = findChild<QAction*>(QStringLiteral("runHelp"))) {
        QObject::disconnect(key, &QAction::triggered, nullptr, nullptr);
        connect(key, &QAction::triggered, this, std::move(help));
    }
}

void TfrmPaymentListBase::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    // Set after the base call, so its choice cannot free the window.
    action = TCloseAction::caHide;
}

int TfrmPaymentListBase::FocusedId() const
{
    return tblList->Active() && !tblList->IsEmpty() ? tblList->FieldByName(QStringLiteral("ID"))->AsInteger()
                                                    : 0;
}

int TfrmPaymentListBase::FocusedRow() const
{
    // RecNo counts from 1 and grid rows from 0: record 1 is row 0, and -1 means no row.
    return tblList->Active() && !tblList->IsEmpty() ? tblList->RecNo() - 1 : -1;
}

int TfrmPaymentListBase::RowCount() const
{
    return tblList->Active() ? tblList->RecordCount() : 0;
}

bool TfrmPaymentListBase::FocusPayment(int id)
{
    if (!tblList->Active())
        ReadRows();
    if (!tblList->Active())
        return false;
    if (FocusedId() == id)
        return true;
    if (tblList->Locate(QStringLiteral("ID"), id))
        return true;
    // A payment stored after the rows were read is not among them yet, so one reload and a second
    // search follow. The cheaper ways come first because a reload reads the whole list.
    tblList->Refresh();
    return tblList->Locate(QStringLiteral("ID"), id);
}

void TfrmPaymentListBase::OpenGridCellClick()
{
    if (!FollowInEditor()) {
        // Blocks OpenGridDblClick until the reload is done, since this click may be the first half
        // of a double click.
        RefreshPending = true;
        Timer1->SetEnabled(true);
        return;
    }
    SetEditorSteps();
}

void TfrmPaymentListBase::OpenGridKeyUp(QKeyEvent* key)
{
    // Checked before Enter is handled, so a payment deleted meanwhile leads to a reload and not to
    // the editor.
    if (FocusedId() != 0 && FocusedPaymentGone()) {
        ProcessMessages();
        btnRefreshClick();
        return;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        btnEditClick();
    if (FollowInEditor())
        SetEditorSteps();
}

void TfrmPaymentListBase::Timer1Timer()
{
    // Stopped first, because the message and ProcessMessages let events run and the timer could
    // fire again. RefreshPending falls last, so a double click during the reload opens nothing.
    Timer1->SetEnabled(false);
    Say(ChangedText());
    ProcessMessages();
    btnRefreshClick();
    RefreshPending = false;
}

void TfrmPaymentListBase::btnRefreshClick()
{
    ReloadAfterChange();
}

void TfrmPaymentListBase::OpenGridDblClick()
{
    if (!RefreshPending)
        btnEditClick();
}

void TfrmPaymentListBase::btnEditClick()
{
    FollowInEditor();
    Close();
}

void TfrmPaymentListBase::ListEnabled(bool enabled)
{
    Grid->setEnabled(enabled);
    btnRefresh->setEnabled(enabled);
}

void TfrmPaymentListBase::ClearGridFilter()
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sends the grid the Escape key as if typed. sendEvent works at once and does not take the
    // event over, so a local one will do.
    QCoreApplication::sendEvent(Grid->View(), &escape);
}
