/*
 * Lets the user choose the ledger accounts used by default, one combo box for each entry of
 * DefaultAccountKeys. A single index ties everything together: label, object name, lookup filter,
 * stored value and place in Lookups all follow the key order. The constructor loads and selects
 * the stored accounts, Values turns the choices back into a list of ids, and saving checks the
 * right, then the accounts, and then writes. A refusal at any of these steps leaves the window
 * open with the choices intact.
 */
#include "ledger/fDefaultAccounts.h"

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/frames/fRegisterBase.h"
#include "app/uRights.h"
#include "ledger/uDefaultAccounts.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "app/uMainRoutines.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>

extern TfrmUserLogin* frmUserLogin;

namespace {
// Runs parallel to DefaultAccountsEdits and DefaultAccountKeys, so a new key needs an entry at the
// same position in both arrays. Index 5, for example, pairs the customer prepayment label with
// edtCPA.
const char* const DefaultAccountsLabels[] = {
    "GL Sales Account:",          "Cost / Inventory Account:", "Cost of Sales Account:",
    "GL Sales Debt Account:",     "GL Purchase Debt Account:", "Customer Prepayment Account:",
    "Vendor Prepayment Account:", "Rounding Revenue Account:", "Rounding Cost Account:",
    "Currency Revenue Account:",  "Currency Cost Account:"};
// The numbers in the names do not follow the position: index 3 is edt5. A name therefore has to be
// looked up here, not computed.
const char* const DefaultAccountsEdits[] = {"edt1",   "edt2", "edt3",  "edt5",  "edt6", "edtCPA",
                                            "edtVPA", "edt9", "edt10", "edt11", "edt12"};
} // namespace

TfrmDefault::TfrmDefault(QWidget* owner) : TForm(owner, QStringLiteral("frmDefault"))
{
    SetCaption(T(QStringLiteral("Default Account Settings")));
    setMinimumWidth(322);
    auto* form = new QFormLayout(this);
    TDatabase& db = *Data->database;
    const int cppa = Data->lblWhereWeHoldCPPA.toInt();
    const QStringList values = LoadDefaultAccounts(db);
    for (int i = 0; i < int(DefaultAccountKeys.size()); ++i) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(DefaultAccountsEdits[i]));
        box->addItem(QStringLiteral("0"), 0);
        // An empty filter drops the WHERE clause and offers every account; otherwise the text is
        // placed between the table name and ORDER BY.
        const QString filter = DefaultAccountLookupFilter(i, cppa);
        for (const QVariantList& r :
             db.ExecuteRows(QStringLiteral("SELECT ID, CODE, NAME FROM ACCOUNTS %1 ORDER BY CODE")
                                .arg(filter.isEmpty() ? QString() : QStringLiteral("WHERE ") + filter)))
            box->addItem(r[1].toString() + QStringLiteral("  ") + r[2].toString(), r[0].toInt());
        // A stored account the lookup does not offer still shows as it is.
        const int stored = values[i].toInt();
        // If account 45 is stored but filtered out, findData gives -1 and an entry "45" with id 45
        // is added. Saving without touching the box then keeps 45 instead of replacing it. A value
        // that is not a number becomes 0 and matches the first entry.
        if (box->findData(stored) < 0)
            box->addItem(values[i], stored);
        box->setCurrentIndex(box->findData(stored));
        form->addRow(T(QLatin1String(DefaultAccountsLabels[i])), box);
        // Appended in key order, which Values and Choose rely on.
        Lookups << box;
    }
    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(T(QStringLiteral("Save")), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(T(QStringLiteral("Cancel")), this);
    btnCancel->setObjectName(QStringLiteral("cxButton1"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    // Button and keys share one handler, so Ctrl+S and F10 pass the same checks as a click.
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnSaveClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnSaveClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { cxButton1Click(); });
    AddHelpKey(this, [] { ::ShowHelpTopic(QStringLiteral("83")); });
    if (frmMain)
        SetPlacementFile(frmMain->PrivateFolder + QStringLiteral("forms.ini"));
}

TfrmDefault::~TfrmDefault() = default;

QString TfrmDefault::T(const QString& text) const
{
    return Data->TranslateText(text, QStringLiteral("DefaultAccounts"));
}

QStringList TfrmDefault::Values() const
{
    QStringList out;
    // Reads the id held as item data, not the visible text, and gives the list in the order
    // LoadDefaultAccounts returned it.
    for (const QComboBox* box : Lookups)
        out << QString::number(box->currentData().toInt());
    return out;
}

bool TfrmDefault::Choose(int index, int accountId)
{
    // An index out of range yields a null box and so -1, as does an account that the box does not
    // offer. Both return false and leave the selection alone.
    const int at = Lookups.value(index) ? Lookups[index]->findData(accountId) : -1;
    if (at < 0)
        return false;
    Lookups[index]->setCurrentIndex(at);
    return true;
}

void TfrmDefault::btnSaveClick()
{
    // The right is tested on saving, not on opening, so a user without it can still look at the
    // settings.
    if (frmUserLogin && RightDenied(frmUserLogin->UserValue(QStringLiteral("SETTINGS")))) {
        ShowInMessageWindow(T(QStringLiteral("You have no rights to change this register")));
        return;
    }
    // One snapshot serves both the check and the write, so what is stored is exactly what was
    // checked.
    const QStringList values = Values();
    const QString refusal = CheckDefaultAccounts(*Data->database, values);
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(T(refusal));
        return;
    }
    FWriter.Write = [&] { SaveDefaultAccounts(*Data->database, values); };
    // When the write does not go through, the window stays open and the user can try again or
    // cancel.
    if (!FWriter.Run(QStringLiteral("DefaultAccounts")))
        return;
    CloseDialog(*this, mrOk);
}

void TfrmDefault::cxButton1Click()
{
    // Cancel and Escape both come through here, and the writer may refuse to let the window go; it
    // then stays open.
    if (!FWriter.MayDrop(QStringLiteral("DefaultAccounts")))
        return;
    CloseDialog(*this, mrCancel);
}
