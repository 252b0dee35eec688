/*
 * Edits one department and writes it itself through SaveDivision. LoadFields keeps a copy of the
 * values it shows; that copy supplies the ID of an edit, tells whether anything was changed, and
 * lets the write notice counters that have moved meanwhile. The caller sets EditMode before Save,
 * and afterwards reads Saved and SavedId. A failed write is remembered, so that closing the window
 * asks before the typed values are lost.
 */
#include "ledger/fEditDivisions.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uParams.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "app/uMainRoutines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const EditDivisionsSection = "Departments";
}

TfrmEditDivisions::TfrmEditDivisions(QWidget* owner, const QString& country)
    : TForm(owner, QStringLiteral("frmEditDivisions"))
{
    auto* form = new QFormLayout(this);
    // Makes an edit with its label and names the label after it: "edtCode" without its first three
    // letters gives "lblCode". The label is returned so that it can be hidden together with its
    // edit.
    const auto edit = [&](QLineEdit*& e, const char* name, const char* label, int length) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(length);
        auto* caption = new QLabel(T(QLatin1String(label)), this);
        caption->setObjectName(QStringLiteral("lbl") + QLatin1String(name).mid(3));
        form->addRow(caption, e);
        return caption;
    };
    edit(edtCode, "edtCode", "Code", 3);
    edit(edtName, "edtName", "Name", 40);
    edit(edtPrefix, "edtPrefix", "Prefix:", 6);
    edit(edtInvoiceNr, "edtInvoiceNr", "Next Invoice No.:", 6);
    edit(edtStockInNr, "edtStockInNr", "Next Inventory In Tr. No.:", 6);
    edit(edtStockOutNr, "edtStockOutNr", "Next Inventory Out Tr. No.:", 6);
    // The edit exists but is not shown, is cleared on loading, and takes no part in Values or in
    // the Enter order.
    edit(edtStockCheckNr, "edtStockCheckNr", "Next Inventory Tr. No.:", 6)->setVisible(false);
    edtStockCheckNr->setVisible(false);
    edit(edtProductionNr, "edtProductionNr", "Next Inventory Production Tr. No.:", 6);
    lblSuffix = edit(edtSuffix, "edtSuffix", "Suffix:", 3);
    // The suffix is only hidden: it is still loaded and read back, so a stored one passes through
    // an edit unchanged.
    if (country == QLatin1String("FI")) {
        lblSuffix->setVisible(false);
        edtSuffix->setVisible(false);
    }
    const auto help = [] { ::ShowHelpTopic(QStringLiteral("84")); };
    auto* buttons = new QHBoxLayout;
    btnSave =
        AddDialogButton(this, buttons, "btnSave", T(QStringLiteral("Save")), [this] { btnSaveClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), help);
    form->addRow(buttons);
    // Enter walks the shown edits and then to Save.
    const QList<QLineEdit*> order{edtCode,      edtName,       edtPrefix,       edtInvoiceNr,
                                  edtStockInNr, edtStockOutNr, edtProductionNr, edtSuffix};
    // The list is captured by value because it is local to the constructor, while the handlers run
    // later. For Finland, Enter in the production number finds the suffix hidden and goes on to
    // Save.
    for (int i = 0; i < order.size(); ++i)
        connect(order[i], &QLineEdit::returnPressed, this, [this, order, i] {
            for (int next = i + 1; next < order.size(); ++next)
                if (!order[next]->isHidden()) {
                    order[next]->setFocus();
                    return;
                }
            btnSave->setFocus();
        });
    // The key calls the method directly and not through the button, so it must ask for itself
    // whether the button is enabled.
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (btnSave->isEnabled())
            btnSaveClick();
    });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, help);
    if (Data)
        Data->TranslateForm(this, QLatin1String(EditDivisionsSection));
    ApplyPanelColors(this);
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    CreateForm();
}

TfrmEditDivisions::~TfrmEditDivisions() = default;

QString TfrmEditDivisions::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(EditDivisionsSection)) : text;
}

// A null row stands for a new department and loads default values. The values are copied into
// FLoaded, so the caller's row is not needed after this call.
void TfrmEditDivisions::LoadFields(const TDivisionValues* row, const QString& caption)
{
    const TDivisionValues empty;
    const TDivisionValues& v = row ? *row : empty;
    FLoaded = v;
    FSaveFailed = false;
    edtCode->setText(v.Code);
    edtName->setText(v.Name);
    edtPrefix->setText(v.Prefix);
    edtInvoiceNr->setText(v.InvoiceNr);
    edtStockInNr->setText(v.StockInNr);
    edtStockOutNr->setText(v.StockOutNr);
    edtStockCheckNr->clear();
    edtProductionNr->setText(v.ProductionNr);
    edtSuffix->setText(v.Suffix);
    SetCaption(caption);
}

// The ID comes from the loaded row only in EditMode; otherwise it is 0, whatever was loaded.
TDivisionValues TfrmEditDivisions::Values() const
{
    TDivisionValues v;
    v.Id = EditMode ? FLoaded.Id : 0;
    v.Code = edtCode->text();
    v.Name = edtName->text();
    v.Prefix = edtPrefix->text();
    v.Suffix = edtSuffix->text();
    v.InvoiceNr = edtInvoiceNr->text();
    v.StockInNr = edtStockInNr->text();
    v.StockOutNr = edtStockOutNr->text();
    v.ProductionNr = edtProductionNr->text();
    return v;
}

// Compares text with text, so "007" instead of "7" is a change, while an entry typed back to its
// old form is not. The ID is left out, as the user cannot alter it.
bool TfrmEditDivisions::Changed() const
{
    const TDivisionValues v = Values();
    return v.Code != FLoaded.Code || v.Name != FLoaded.Name || v.Prefix != FLoaded.Prefix ||
           v.Suffix != FLoaded.Suffix || v.InvoiceNr != FLoaded.InvoiceNr ||
           v.StockInNr != FLoaded.StockInNr || v.StockOutNr != FLoaded.StockOutNr ||
           v.ProductionNr != FLoaded.ProductionNr;
}

void TfrmEditDivisions::btnSaveClick()
{
    const TDivisionValues values = Values();
    // A refusal here comes before any write and leaves FSaveFailed as it was, so it does not by
    // itself cause a question on closing.
    const QString refusal = CheckDivision(*Data->database, values);
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(T(refusal));
        return;
    }
    // The handler for moved counters stands ahead of the general one, since handlers are tried in
    // order. If 100 was loaded as the next invoice number and the books have reached 105, a typed
    // 101 would give out 101 to 104 a second time.
    try {
        // Against what was loaded: an edit writes only the counters changed here.
        SavedId = SaveDivision(*Data->database, values, &FLoaded);
    } catch (const EDivisionCountersChanged& e) {
        // Documents took numbers since the dialog was opened: the typed counter would repeat them.
        QStringList labels;
        // The labels of the counters concerned are translated one by one and joined into the
        // message, so the user sees which numbers moved.
        for (const QString& label : e.Labels())
            labels << T(label);
        FSaveFailed = true;
        ShowInMessageWindow(T(QLatin1String(ParamsConflictText)).arg(labels.join(QStringLiteral(", "))));
        return;
    } catch (const Exception& e) {
        // Refused at the write (another workstation took the code or deleted the department) or not
        // written at all: nothing is stored, and what was typed stays for another try.
        FSaveFailed = true;
        // These two refusals are ordinary results of several people working at once and are shown
        // without a log entry; other errors are logged too. The comparison uses the untranslated
        // text.
        if (e.Message() != QLatin1String(DivisionCodeTakenText) &&
            e.Message() != QLatin1String(DivisionDeletedText))
            LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    // Set before closing, because FormCloseQuery lets the window go without a question once Saved
    // is true.
    Saved = true;
    CloseDialog(*this, mrOk);
}

// No question is asked here; that is left to FormCloseQuery, which looks at FSaveFailed and
// Changed.
void TfrmEditDivisions::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

void TfrmEditDivisions::FormCloseQuery(bool& canClose)
{
    // The dialog always closes; after a failed save it asks before dropping what was typed.
    if (Saved || !FSaveFailed || !Changed())
        return;
    // Reached only when a write has failed and the entry still differs from what was loaded; in
    // the other cases canClose keeps the value it came with.
    canClose = AskDropUnsavedChanges(QLatin1String(EditDivisionsSection));
}
