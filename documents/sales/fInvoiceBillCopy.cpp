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
    CopyPickerKeyHook(QObject* target, std::function<bool(int key)> handler)
        : QObject(target), FHandler(std::move(handler))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && FHandler(static_cast<QKeyEvent*>(event)->key()))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int)> FHandler;
};

} // namespace

TfrmInvoiceBillCopy::TfrmInvoiceBillCopy(QWidget* owner) : TForm(owner, QStringLiteral("frmInvoiceBillCopy"))
{
    SetCaption(QStringLiteral("Copy Invoice"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QGridLayout;

    FPartnerSource = new TDataSource(Data ? Data->tblCustomers : nullptr, this);
    lblCustomerVendor = new QLabel(QStringLiteral("Customer:"), this);
    lblCustomerVendor->setObjectName(QStringLiteral("lblCustomerVendor"));
    lstCustomerVendor = new TDBLookupBox(this, QStringLiteral("lstCustomerVendor"));
    lstCustomerVendor->SetListSource(FPartnerSource, QStringLiteral("AutoInc"),
                                     QStringLiteral("CUSTOMERNO;Company"));
    lstCustomerVendorName = new TDBLookupBox(this, QStringLiteral("lstCustomerVendorName"));
    lstCustomerVendorName->SetListSource(FPartnerSource, QStringLiteral("AutoInc"),
                                         QStringLiteral("CUSTOMERNO;Company"));
    lstCustomerVendorName->ListFieldIndex = 1;
    lstCustomerVendorName->SetReadOnly(true);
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
    layout->addLayout(header);

    FSource = new TDataSource(this);
    Grid = new TDBGrid(this, QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetIncSearch(true);
    Grid->SetDataSource(FSource);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, false);
    const auto add = [this](const char* name, const char* field, const char* caption, int width) {
        return Grid->AddColumn(QLatin1String(name), QLatin1String(field), QLatin1String(caption), width);
    };
    add("colDate", "DOCDATE", "Date", 80)->SetKind(TColumnKind::ckDate);
    add("colNumber", "NR", "Doc No.", 90);
    TGridColumn* total = add("colTotal", "TOTALSUM", "Total", 90);
    total->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    total->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TGridColumn* currency = add("colCurrency", "CURRENCYID", "Currency", 60);
    currency->SetKind(TColumnKind::ckLookup);
    currency->ListDataSet = Data ? Data->tblCurrencies : nullptr;
    currency->ListKeyField = QStringLiteral("ID");
    currency->ListFieldName = QStringLiteral("CODE");
    add("colFirstLine", "FIRSTLINE", "Description on first line", 200);
    Grid->OnDblClick = [this](TDBGrid*) {
        if (btnSelect->isEnabled())
            btnSelectClick();
    };
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if (CopyPickerIsEnter(key->key()) && btnSelect->isEnabled()) {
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

    // Keys of the partner field: Esc cancels; Enter drops the list down until a partner is chosen,
    // then goes on to the date; any other key but Tab drops the list down and searches it.
    if (QLineEdit* partnerEdit = lstCustomerVendor->findChild<QLineEdit*>())
        new CopyPickerKeyHook(partnerEdit, [this](int key) {
            if (key == Qt::Key_Escape) {
                btnCancelClick();
                return true;
            }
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
            lstCustomerVendor->DropDown();
            return false;
        });
    // Enter in the date goes on to the list (leaving the date reads it when due).
    new CopyPickerKeyHook(datInvoiceBillDate->Editor(), [this](int key) {
        if (!CopyPickerIsEnter(key))
            return false;
        Grid->View()->setFocus();
        datInvoiceBillDateExit();
        return true;
    });
    SetKeyPreview(true);
    resize(600, 400);
    CreateForm();
}

TfrmInvoiceBillCopy::~TfrmInvoiceBillCopy() = default;

void TfrmInvoiceBillCopy::FormCreate()
{
    Cancelled = true;
    Choice = {};
    if (Data)
        Data->TranslateForm(this, CopyPickerSection);
}

int TfrmInvoiceBillCopy::PartnerId() const
{
    return lstCustomerVendor->KeyValue().toInt();
}

void TfrmInvoiceBillCopy::SetPartnerId(int partnerId)
{
    const QVariant key = partnerId > 0 ? QVariant(partnerId) : QVariant();
    lstCustomerVendor->SetKeyValue(key);
    lstCustomerVendorName->SetKeyValue(key);
}

int TfrmInvoiceBillCopy::RowCount() const
{
    return FLoaded && FDocuments ? FDocuments->RecordCount() : 0;
}

void TfrmInvoiceBillCopy::FormShow()
{
    const bool invoice = Mode == TDocumentCopyMode::Invoice;
    FSearchNeeded = true;
    Cancelled = true;
    if (Data && !Data->PrivateFolder.isEmpty()) {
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
    FSource->SetDataSet(nullptr);
    FDocuments.reset();
    FLoaded = false;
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
    if (FSearchNeeded || partner != FSearchedPartner || datInvoiceBillDate->Date() != FSearchedDate)
        SearchDocuments();
}

void TfrmInvoiceBillCopy::SearchDocuments()
{
    const int partner = PartnerId();
    if (partner <= NoPartnerId)
        return;
    const TDateTime date = datInvoiceBillDate->Date();
    FSearchedPartner = partner;
    FSearchedDate = date;
    FSearchNeeded = false;
    FLoaded = false;
    FSource->SetDataSet(nullptr);
    FDocuments.reset();
    if (date <= 0 || !Data || !Data->database) {
        btnSelect->setEnabled(false);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Grid->BeginUpdate();
    try {
        const TDocumentCopyList list = DocumentCopyListQuery(Mode, partner, date);
        FDocuments = OpenOwnQuery(*Data->database, list.Sql, list.Values);
        FSource->SetDataSet(FDocuments.get());
        FLoaded = true;
    } catch (const EDatabaseFailure& e) {
        // Select stays off, so nothing is copied from a list that was not read.
        LogProblem(e);
    }
    Grid->EndUpdate();
    QApplication::restoreOverrideCursor();
    btnSelect->setEnabled(FLoaded && FDocuments && !FDocuments->IsEmpty());
}

void TfrmInvoiceBillCopy::lstCustomerVendorCloseUp()
{
    lstCustomerVendorName->SetKeyValue(lstCustomerVendor->KeyValue());
    if (PartnerId() > NoPartnerId)
        SearchIfNeeded();
}

void TfrmInvoiceBillCopy::datInvoiceBillDateExit()
{
    if (PartnerId() <= NoPartnerId) {
        lstCustomerVendor->setFocus();
        return;
    }
    SearchIfNeeded();
}

void TfrmInvoiceBillCopy::btnSelectClick()
{
    const auto finish = [this] {
        if (IsModal())
            SetModalResult(Cancelled ? mrCancel : mrOk);
        else
            Close();
    };
    Cancelled = true;
    if (!FLoaded || !FDocuments || FDocuments->IsEmpty()) {
        finish();
        return;
    }
    const bool invoice = Mode == TDocumentCopyMode::Invoice;
    TDocumentCopyChoice choice;
    try {
        const auto field = [this](const char* name) { return FDocuments->FieldByName(QLatin1String(name)); };
        choice.DocumentId = field("ID")->AsInteger();
        choice.CurrencyRate = field("CURRENCYRATE")->AsFloat();
        choice.CurrencyId = field("CURRENCYID")->AsInteger();
        choice.DivisionId = field("DIVISIONID")->AsInteger();
        choice.Fine = field("FINE")->AsFloat();
        choice.Number = field("NR")->AsString();
        if (invoice)
            choice.ECondition = field("ECONDITION")->AsInteger();
        choice.PartnerId = PartnerId();
        choice.Date = datInvoiceBillDate->Date();
        choice.Credit = invoice && chkCredit->isChecked();
        choice.IncludeQuantities = chkIncludeQuantities->isChecked();
        // A credit invoice of stock items needs its own stock cost: it is not made automatically.
        if (choice.Credit && InvoiceHasStockLines(*Data->database, choice.DocumentId)) {
            TModalHub::MessageDlg(
                CopyPickerText("You cannot create credit invoice automatically for the invoice "
                               "with inventory articles."),
                TMsgDlgType::mtWarning, mbOK);
            return;
        }
    } catch (const Exception& e) {
        // A row that cannot be read is no choice.
        LogProblem(e);
        finish();
        return;
    }
    Choice = choice;
    Cancelled = false;
    finish();
}

void TfrmInvoiceBillCopy::btnCancelClick()
{
    Cancelled = true;
    if (IsModal())
        SetModalResult(mrCancel);
    else
        Close();
}

std::optional<TDocumentCopyChoice> ChooseEarlierDocument(QWidget* parent, TDocumentCopyMode mode,
                                                         bool recurring, int partnerId, TDateTime date)
{
    std::unique_ptr<TfrmInvoiceBillCopy> own;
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
