/*
 * Lets the user pick one earlier document of a partner and hands its values back to an editor. The
 * constructor wires the editors, the grid columns and two key hooks, and each showing resets the
 * result and marks the list as due for reading. Closing the partner list or leaving the date leads
 * through SearchIfNeeded to SearchDocuments, which fills the grid for the current Mode.
 * btnSelectClick then copies the chosen row and the header's editors into Choice and clears
 * Cancelled. ChooseEarlierDocument must set Mode, Recurring, partner and date before ShowModal,
 * because FormShow works from them, and it reads Cancelled before Choice afterwards.
 */
#include "documents/sales/fInvoiceBillCopy.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "documents/sales/uCustomers.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString CopyPickerSection = QStringLiteral("IB");

// Without the data module the text comes back untranslated, so captions can still be built.
QString CopyPickerText(const char* text)
{
    return Data ? Data->TranslateText(QLatin1String(text), CopyPickerSection) : QLatin1String(text);
}

bool CopyPickerIsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Hands the key presses of one editor to the picker; a key the handler used goes no further.
class CopyPickerKeyHook : public QObject {
public:
    // The hook is a child of the editor it watches and is deleted with it, so callers can drop the
    // pointer that new returns.
    CopyPickerKeyHook(QObject* target, std::function<bool(int key)> handler)
        : QObject(target), FHandler(std::move(handler))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // True keeps the key from the editor. A handler that answers false may still have acted on
        // the key, which is then typed as usual.
        if (event->type() == QEvent::KeyPress && FHandler(static_cast<QKeyEvent*>(event)->key()))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int)> FHandler;
};

} // namespace

// The name handed to the base is the one ChooseEarlierDocument looks for among the parent's
// children, so the two literals must stay equal.
TfrmInvoiceBillCopy::TfrmInvoiceBillCopy(QWidget* owner)
    : TfrmCopyPicker(owner, QStringLiteral("frmInvoiceBillCopy"), QStringLiteral("Copy Invoice"))
{
    auto* header = new QGridLayout;

    // Both partner boxes list from this one source, so FormShow switches them between customers
    // and vendors by changing its data set once.
    FPartnerSource = new TDataSource(Data ? Data->tblCustomers : nullptr, this);
    lblCustomerVendor = new QLabel(QStringLiteral("Customer:"), this);
    lblCustomerVendor->setObjectName(QStringLiteral("lblCustomerVendor"));
    lstCustomerVendor = new TDBLookupBox(this, QStringLiteral("lstCustomerVendor"));
    lstCustomerVendor->SetListSource(FPartnerSource, QStringLiteral("AutoInc"),
                                     QStringLiteral("CUSTOMERNO;Company"));
    lstCustomerVendorName = new TDBLookupBox(this, QStringLiteral("lstCustomerVendorName"));
    lstCustomerVendorName->SetListSource(FPartnerSource, QStringLiteral("AutoInc"),
                                         QStringLiteral("CUSTOMERNO;Company"));
    // List fields count from 0, so 1 shows Company of "CUSTOMERNO;Company".
    lstCustomerVendorName->ListFieldIndex = 1;
    lstCustomerVendorName->SetReadOnly(true);
    // The name box is read-only and has no choice of its own. It gets its key from the number box
    // here, on close-up and in SetPartnerId.
    lstCustomerVendor->OnChange = [this](TDBLookupBox*) {
        lstCustomerVendorName->SetKeyValue(lstCustomerVendor->KeyValue());
    };
    lstCustomerVendor->OnCloseUp = [this](TDBLookupBox*) { lstCustomerVendorCloseUp(); };
    header->addWidget(lblCustomerVendor, 0, 0);
    header->addWidget(lstCustomerVendor, 0, 1);
    header->addWidget(lstCustomerVendorName, 0, 2);

    auto* lblDate = new QLabel(QStringLiteral("Date:"), this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    datInvoiceBillDate = new TDBDateEdit(this, QStringLiteral("datInvoiceBillDate"));
    // Text that is no date becomes today's date.
    datInvoiceBillDate->OnInvalidText = [](TDBDateEdit* edit, const QString&) { edit->SetDate(Date()); };
    connect(datInvoiceBillDate->Editor(), &QLineEdit::editingFinished, this,
            [this] { datInvoiceBillDateExit(); });
    header->addWidget(lblDate, 1, 0);
    header->addWidget(datInvoiceBillDate, 1, 1);
    chkIncludeQuantities = new QCheckBox(QStringLiteral("Include quantities"), this);
    chkIncludeQuantities->setObjectName(QStringLiteral("chkIncludeQuantities"));
    chkCredit = new QCheckBox(QStringLiteral("Create credit invoice"), this);
    chkCredit->setObjectName(QStringLiteral("chkCredit"));
    header->addWidget(chkIncludeQuantities, 2, 1);
    header->addWidget(chkCredit, 2, 2);
    HeaderLayout()->addLayout(header);

    AddColumn("colDate", "DOCDATE", "Date", 80)->SetKind(TColumnKind::ckDate);
    AddColumn("colNumber", "NR", "Doc No.", 90);
    AddAmountColumn("colTotal", "TOTALSUM", "Total", 90);
    AddCurrencyCodeColumn("colCurrency", "CURRENCYID", "Currency", 60);
    AddColumn("colFirstLine", "FIRSTLINE", "Description on first line", 200);

    // Keys of the partner field: Esc cancels; Enter drops the list down until a partner is chosen,
    // then goes on to the date; any other key but Tab drops the list down and searches it.
    if (QLineEdit* partnerEdit = lstCustomerVendor->findChild<QLineEdit*>())
        new CopyPickerKeyHook(partnerEdit, [this](int key) {
            if (key == Qt::Key_Escape) {
                btnCancelClick();
                return true;
            }
            // Tab and the modifier keys pass through without opening the list, so Shift+Tab can
            // still leave the field.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Shift ||
                key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_AltGr)
                return false;
            if (CopyPickerIsEnter(key)) {
                if (PartnerId() <= NoPartnerId)
                    lstCustomerVendor->DropDown();
                else
                    datInvoiceBillDate->Editor()->setFocus();
                return true;
            }
            // The list opens first and the key is then let through, so the character that opened
            // it also starts the search.
            lstCustomerVendor->DropDown();
            return false;
        });
    // Enter in the date goes on to the list (leaving the date reads it when due).
    new CopyPickerKeyHook(datInvoiceBillDate->Editor(), [this](int key) {
        if (!CopyPickerIsEnter(key))
            return false;
        // The focus moves before the check because datInvoiceBillDateExit sends it on to the
        // partner box when no partner is chosen. In the other order the grid would take it back.
        // Should leaving the editor already have read the list, the second call finds nothing due.
        Grid->View()->setFocus();
        datInvoiceBillDateExit();
        return true;
    });
    SetKeyPreview(true);
    resize(600, 400);
    CreateForm();
}

TfrmInvoiceBillCopy::~TfrmInvoiceBillCopy() = default;

// Translates the whole form, so it has to run after the constructor has made the controls.
void TfrmInvoiceBillCopy::FormCreate()
{
    Cancelled = true;
    Choice = {};
    if (Data)
        Data->TranslateForm(this, CopyPickerSection);
}

int TfrmInvoiceBillCopy::PartnerId() const
{
    // An empty box has a null key, which reads as 0. Callers compare with NoPartnerId to tell
    // whether a partner is chosen.
    return lstCustomerVendor->KeyValue().toInt();
}

void TfrmInvoiceBillCopy::SetPartnerId(int partnerId)
{
    // An id of 0 or below becomes a null key, which empties both boxes instead of looking for a
    // partner with that number.
    const QVariant key = partnerId > 0 ? QVariant(partnerId) : QVariant();
    lstCustomerVendor->SetKeyValue(key);
    lstCustomerVendorName->SetKeyValue(key);
}

void TfrmInvoiceBillCopy::FormShow()
{
    const bool invoice = Mode == TDocumentCopyMode::Invoice;
    // The window is reused, so a list read for the same partner and date in an earlier showing
    // must not count as current.
    FSearchNeeded = true;
    // Closing counts as cancelling until btnSelectClick has a complete choice.
    Cancelled = true;
    if (Data && !Data->PrivateFolder.isEmpty()) {
        // Set at each showing, because FormClose empties the placement file after a cancelled one.
        SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
        RestorePlacement();
    }
    // Select is on exactly while a read list has rows; the closing dropped the last one.
    btnSelect->setEnabled(false);
    SetCaption(CopyPickerText(invoice ? "Copy Invoice" : "Copy Bill"));
    lblCustomerVendor->setText(CopyPickerText(invoice ? "Customer:" : "Vendor:"));
    chkCredit->setChecked(false);
    chkCredit->setVisible(invoice);
    // Bills offer the vendors that are not tax collectors.
    FPartnerSource->SetDataSet(Data ? (invoice ? Data->tblCustomers : Data->tblVendorsOnly) : nullptr);
    // Gives both boxes their key again now that the list behind them may be another table.
    SetPartnerId(PartnerId());
    lstCustomerVendor->setFocus();
    try {
        chkIncludeQuantities->setChecked(Data && Data->database && ReadIncludeQuantities(*Data->database));
    } catch (const EDatabaseFailure& e) {
        // The box starts unchecked; the copy itself does not depend on the remembered choice.
        LogProblem(e);
        chkIncludeQuantities->setChecked(false);
    }
    if (Recurring && PartnerId() > NoPartnerId)
        SearchDocuments();
}

void TfrmInvoiceBillCopy::FormClose(TCloseAction& action)
{
    (void)action;
    // The rows can go here because btnSelectClick has already copied the chosen fields into
    // Choice.
    ForgetList();
    FSearchNeeded = true;
    try {
        if (Data && Data->database)
            WriteIncludeQuantities(*Data->database, chkIncludeQuantities->isChecked());
    } catch (const EDatabaseFailure& e) {
        // Only the remembered check box is lost; the choice stands.
        LogProblem(e);
    }
    // The placement is kept only when a document was chosen.
    if (Cancelled)
        SetPlacementFile({});
}

void TfrmInvoiceBillCopy::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (key->key() == Qt::Key_Escape) {
        btnCancelClick();
        handled = true;
    }
}

void TfrmInvoiceBillCopy::SearchIfNeeded()
{
    const int partner = PartnerId();
    if (partner <= NoPartnerId)
        return;
    // After a reading for partner 5, leaving the date unchanged reads nothing, while changing to
    // partner 6 or to another day reads again.
    if (FSearchNeeded || partner != FSearchedPartner || datInvoiceBillDate->Date() != FSearchedDate)
        SearchDocuments();
}

void TfrmInvoiceBillCopy::SearchDocuments()
{
    const int partner = PartnerId();
    if (partner <= NoPartnerId)
        return;
    const TDateTime date = datInvoiceBillDate->Date();
    // Remembered before the query runs, so an empty or failed reading is not repeated each time
    // the date is left. A new partner, a new date or the next showing makes it due again.
    FSearchedPartner = partner;
    FSearchedDate = date;
    FSearchNeeded = false;
    // An empty date has no list to show. The rows of the previous date are dropped so that none of
    // them can be selected for it.
    if (date <= 0) {
        ForgetList();
        return;
    }
    const TDocumentCopyList list = DocumentCopyListQuery(Mode, partner, date);
    ReadList(list.Sql, list.Values);
}

void TfrmInvoiceBillCopy::lstCustomerVendorCloseUp()
{
    lstCustomerVendorName->SetKeyValue(lstCustomerVendor->KeyValue());
    if (PartnerId() > NoPartnerId)
        SearchIfNeeded();
}

void TfrmInvoiceBillCopy::datInvoiceBillDateExit()
{
    // Without a partner there is nothing to list, so the cursor goes back to where one is chosen.
    if (PartnerId() <= NoPartnerId) {
        lstCustomerVendor->setFocus();
        return;
    }
    SearchIfNeeded();
}

void TfrmInvoiceBillCopy::btnSelectClick()
{
    Cancelled = true;
    // With no row chosen the picker ends as cancelled, since Cancelled was just set.
    if (!HasChoice()) {
        FinishChoice();
        return;
    }
    const bool invoice = Mode == TDocumentCopyMode::Invoice;
    // Filled as a local copy, so a row that fails halfway leaves the previous Choice whole.
    TDocumentCopyChoice choice;
    try {
        const auto field = [this](const char* name) { return ChosenField(name); };
        choice.DocumentId = field("ID")->AsInteger();
        choice.CurrencyRate = field("CURRENCYRATE")->AsFloat();
        choice.CurrencyId = field("CURRENCYID")->AsInteger();
        choice.DivisionId = field("DIVISIONID")->AsInteger();
        choice.Fine = field("FINE")->AsFloat();
        choice.Number = field("NR")->AsString();
        // Read for invoices only; for a bill the field keeps its default of 0.
        if (invoice)
            choice.ECondition = field("ECONDITION")->AsInteger();
        choice.PartnerId = PartnerId();
        choice.Date = datInvoiceBillDate->Date();
        // The mode is tested as well as the box, which is hidden for bills.
        choice.Credit = invoice && chkCredit->isChecked();
        choice.IncludeQuantities = chkIncludeQuantities->isChecked();
        // A credit invoice of stock items needs its own stock cost: it is not made automatically.
        if (choice.Credit && InvoiceHasStockLines(*Data->database, choice.DocumentId)) {
            TModalHub::MessageDlg(
                CopyPickerText("You cannot create credit invoice automatically for the invoice "
                               "with inventory articles."),
                TMsgDlgType::mtWarning, mbOK);
            // Returns without FinishChoice, so the picker stays open and the user can untick the
            // credit box or take another invoice.
            return;
        }
    } catch (const Exception& e) {
        // A row that cannot be read is no choice.
        LogProblem(e);
        FinishChoice();
        return;
    }
    // Both are set before FinishChoice, because FormClose reads Cancelled to decide whether the
    // placement is kept.
    Choice = choice;
    Cancelled = false;
    FinishChoice();
}

std::optional<TDocumentCopyChoice> ChooseEarlierDocument(QWidget* parent, TDocumentCopyMode mode,
                                                         bool recurring, int partnerId, TDateTime date)
{
    // Owns the picker only when there is no parent to delete it, and then frees it on return,
    // after Choice has been copied out.
    std::unique_ptr<TfrmInvoiceBillCopy> own;
    // Direct children only, so a picker that belongs to a window nested in the parent is not taken
    // by mistake.
    TfrmInvoiceBillCopy* picker =
        parent ? parent->findChild<TfrmInvoiceBillCopy*>(QStringLiteral("frmInvoiceBillCopy"),
                                                         Qt::FindDirectChildrenOnly)
               : nullptr;
    if (!picker) {
        picker = new TfrmInvoiceBillCopy(parent);
        if (!parent)
            own.reset(picker);
    }
    picker->Mode = mode;
    picker->Recurring = recurring;
    picker->SetPartnerId(partnerId);
    picker->datInvoiceBillDate->SetDate(date);
    picker->ShowModal();
    if (picker->Cancelled)
        return std::nullopt;
    return picker->Choice;
}
