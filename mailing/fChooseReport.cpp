/*
 * Makes a new invoice layout file from a chosen template and opens it for editing. The caller sets
 * CompanyFolder and the optional hooks and fills the list through SetItems; OK then checks the
 * name, finds the template's path, creates the file and starts the designer, either through
 * OpenDesigner or through EditInvoiceLayout. Created and FilePath carry the result back, and a
 * refused name or failed copy leaves the window open for another try.
 */
#include "mailing/fChooseReport.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "mailing/fMailingButtons.h"
#include "app/uProblemLog.h"
#include "documents/sales/fInvoicePrint.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uModalHub.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString ChooseReportT(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("ChooseReport")) : text;
}

} // namespace

void EditInvoiceLayout(const QString& path, bool saveAndClose, const QString& failureText)
{
    // The designer belongs to the main window, so without one the call ends silently.
    if (!frmMain)
        return;
    try {
        TInvoicePrint print;
        LoadReportLayout(print.Report(), path, print.Handlers());
        frmMain->ShowRepDesigner(print.Report(), path, saveAndClose, &print.Handlers());
    } catch (const EModalUnanswered&) {
        // Passed on to the caller, neither logged nor answered with failureText; the clause stands
        // before the Exception one because handlers are tried in order.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        TModalHub::ShowMessage(failureText);
    }
}

TfrmChooseReport::TfrmChooseReport(QWidget* owner) : TForm(owner, QStringLiteral("frmChooseReport"))
{
    SetCaption(QStringLiteral("Valikuaken"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        ChooseReportT(QStringLiteral("Please select the form you would like to use as a template:")), this));
    cbInvoiceForm = new QComboBox(this);
    cbInvoiceForm->setObjectName(QStringLiteral("cbInvoiceForm"));
    layout->addWidget(cbInvoiceForm);
    layout->addWidget(new QLabel(ChooseReportT(QStringLiteral("File name for the new report:")), this));
    auto* nameRow = new QHBoxLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(LayoutNameMax);
    auto* extension = new QLineEdit(QStringLiteral(".rtm"), this);
    extension->setEnabled(false);
    nameRow->addWidget(edtName);
    nameRow->addWidget(extension);
    layout->addLayout(nameRow);
    const auto buttons = AddMailingButtons(this, layout,
                                           {{"btnOK", ChooseReportT(QStringLiteral("OK"))},
                                            {"btnCancel", ChooseReportT(QStringLiteral("Cancel"))},
                                            {"btnHelp", QStringLiteral("Help")}});
    // The indexes follow the order of the list above, so a button inserted there shifts them.
    btnOK = buttons[0];
    btnCancel = buttons[1];
    btnHelp = buttons[2];
    AddMailingHelp(this, btnHelp, QStringLiteral("76"));
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    SetEnterOrder({cbInvoiceForm, edtName, btnOK});
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    if (Data)
        Data->TranslateForm(this, QStringLiteral("ChooseReport"));
}

void TfrmChooseReport::SetItems(const std::vector<TInvoiceLayoutItem>& items)
{
    // Items and the combo box are filled in the same order, because btnOKClick uses the combo's
    // index to look up the item. Changing Items without this method would break that match.
    Items = items;
    cbInvoiceForm->clear();
    for (const TInvoiceLayoutItem& item : Items)
        cbInvoiceForm->addItem(item.Text);
    if (!Items.empty())
        cbInvoiceForm->setCurrentIndex(0);
}

void TfrmChooseReport::btnOKClick()
{
    // From here on the checked name is used, not the raw text of the field; an empty result means
    // the name was refused.
    const QString name = CheckLayoutName(edtName->text());
    if (name.isEmpty()) {
        TModalHub::ShowMessage(ChooseReportT(QLatin1String(LayoutNameInvalidText)));
        edtName->setFocus();
        return;
    }
    const int index = cbInvoiceForm->currentIndex();
    // An empty list gives index -1; the click then does nothing and the window stays open.
    if (index < 0 || index >= int(Items.size()))
        return;
    const TInvoiceLayoutItem& item = Items[size_t(index)];
    // A standard layout comes from the program's layout folder, a custom one from the company's.
    const QString templatePath = item.Standard
                                     ? (StandardLayoutPath ? StandardLayoutPath(item.Value) : QString())
                                     : QDir(CompanyFolder).filePath(item.Text);
    QString made;
    try {
        made = CreateLayoutFile(templatePath, CompanyFolder, name);
    } catch (const EInOutError& e) {
        // The cause is worked out after the failure: with the name "abc", an "abc.rtm" already in
        // the company folder gives the text about an existing layout, and otherwise the error's
        // own message is shown.
        TModalHub::ShowMessage(QFileInfo::exists(QDir(CompanyFolder).filePath(name + QStringLiteral(".rtm")))
                                   ? ChooseReportT(QLatin1String(LayoutExistsText))
                                   : e.Message());
        edtName->setFocus();
        return;
    }
    if (made.isEmpty())
        return; // the template is missing: the user picks another or cancels
    // The results are set before the designer opens. EditInvoiceLayout reports a load failure
    // itself and returns, so the file still counts as created and the window closes with mrOk.
    FilePath = made;
    Created = true;
    if (OpenDesigner)
        OpenDesigner(made);
    else
        EditInvoiceLayout(made, true, ChooseReportT(QStringLiteral("Error occured while loading report")));
    SetModalResult(mrOk);
    Close();
}

void TfrmChooseReport::btnCancelClick()
{
    // FilePath is not cleared here, so callers should go by Created.
    Created = false;
    SetModalResult(mrCancel);
    Close();
}
