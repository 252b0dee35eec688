// The invoice window's header while an invoice is edited: the customer and what it brings, the
// dates, the numbers, the currency and its rate, the department and the immediate payment.

#include "documents/sales/fInvoice.h"
#include "app/frames/fDocumentHeader.h"

#include "app/fDialog.h"
#include "app/fFocusHook.h"
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "app/uProblemLog.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/uCustomers.h"
#include "documents/sales/uInvoiceHeader.h"
#include "documents/sales/uInvoiceNumbers.h"
#include "ledger/uDivisions.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <iterator>
#include <QTextDocument>
#include <QToolButton>

namespace {

// The country of the invoice's partner, shared by every use of the window for the run.
struct TPartnerCountryCache {
    // No partner has been loaded yet at -1, so the first LoadPartnerCountry reads the database.
    int PartnerId = -1;
    TCountryInfo Country;
};
TPartnerCountryCache PartnerCountry;

// Hands the key presses of one editor to the window's key handler; a key the handler used goes no
// further.
class TKeyHook : public QObject {
public:
    // Made as a child of the editor, so the hook goes when the editor does and needs no owner
    // elsewhere.
    TKeyHook(QObject* target, std::function<bool(int key)> handler)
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

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

// Can the cursor go to the editor: shown, enabled and not read-only.
bool TakesCursor(const QWidget* w)
{
    // isHidden tells whether the widget itself was hidden. Inside a window that is not shown yet
    // it is still false, where isVisible would already refuse the editor.
    if (!w || !w->isEnabled() || w->isHidden())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (const auto* box = qobject_cast<const TDBLookupBox*>(w))
        return !box->ReadOnly();
    if (const auto* date = qobject_cast<const TDBDateEdit*>(w))
        return !date->ReadOnly();
    return true;
}

// The line edit a lookup box types into.
QLineEdit* LookupEdit(TDBLookupBox* box)
{
    // The key and focus hooks are installed on this edit, so the box must have made it by the time
    // BuildHeaderEditing asks for it.
    return box->findChild<QLineEdit*>();
}

constexpr double NumberLimit = 100000000;

// A typed amount of the lower or totals panel: not a number, or beyond the limit, is 0.
double PanelAmountOfText(const QString& text)
{
    // A comma is taken as the decimal sign: "12,50" gives 12.5. With thousands marked as in
    // "1.234,50" the text becomes "1.234.50", which is no number and gives 0. Exactly 100000000 is
    // still accepted, with either sign.
    bool ok = false;
    const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok && std::abs(v) <= NumberLimit ? v : 0.0;
}

// A flag of the invoice: a click ticks or clears it; the grey state (not chosen) is only shown.
class TFlagBox : public QCheckBox {
public:
    TFlagBox(QWidget* parent, const QString& name) : QCheckBox(parent) { setObjectName(name); }

protected:
    void nextCheckState() override
    {
        // A plain three-state box would step through the grey state on clicking. Here a click on
        // grey ticks the box, and further clicks go between ticked and cleared.
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

// Text is the caption and Step the value stored in ROUND. The entry for 0 stays first, because the
// choice boxes fall back to their first item when the stored value is not offered.
const struct {
    const char* Text;
    double Step;
} RoundSteps[] = {{"No rounding", 0}, {"0,05", 0.05}, {"0,10", 0.1}, {"1,00", 1.0}};

} // namespace

// Makes the header's editors, binds them to the invoice row, installs their key and focus hooks
// and lays them out in two columns. Some editors hooked here, such as datDoc, datDeal, edtONr,
// edtPaidCash and the totals, are not made here, so they and srcInvoices must exist before the
// call.
void TfrmInvoice::BuildHeaderEditing(QGridLayout* header)
{
    // Made even without the data module, with no data set behind it, so the window can still be
    // built.
    srcCustomers = new TDataSource(Data ? Data->tblCustomers : nullptr, this);
    lstCustomer = new TDBLookupBox(this, QStringLiteral("lstCustomer"));
    lstCustomer->SetDataSource(srcInvoices);
    lstCustomer->SetDataField(QStringLiteral("PARTNERID"));
    lstCustomer->SetListSource(srcCustomers, QStringLiteral("AutoInc"), QStringLiteral("CUSTOMERNO;Company"));
    lstCustomer->OnInitPopup = [](TDBLookupBox*) {
        if (frmMain)
            frmMain->ShowQuickAddPanel(QStringLiteral("INVOICES_CLIENT"));
    };
    lstCustomer->OnCloseUp = [this](TDBLookupBox*) { lstCustomerCloseUp(); };
    paintboxPartner = new QLabel(this);
    paintboxPartner->setObjectName(QStringLiteral("paintboxPartner"));
    connect(paintboxPartner, &QLabel::linkActivated, this, [this] { paintboxPartnerClick(); });
    mem = new TDBMemo(this, QStringLiteral("mem"));
    mem->SetDataSource(srcInvoices);
    mem->SetDataField(QStringLiteral("ADDRESS"));
    // The address is stored with CR LF, as the customer's address is put into it and the printouts
    // and contract invoices read it.
    mem->LineBreak = QStringLiteral("\r\n");
    datPayment = new TDBDateEdit(this, QStringLiteral("datPayment"));
    datPayment->SetDataSource(srcInvoices);
    datPayment->SetDataField(QStringLiteral("DEADLINE"));
    const auto edit = [this](const char* name, const char* field) {
        auto* e = new TDBEdit(this, QLatin1String(name));
        e->SetDataSource(srcInvoices);
        e->SetDataField(QLatin1String(field));
        return e;
    };
    edtRef = edit("edtRef", "REFERENCENR");
    edtRate = edit("edtRate", "CURRENCYRATE");
    edtFine = edit("edtFine", "FINE");
    // The panel's numbers refuse text that is no number naming the field; the text stays to be mended.
    for (const auto& [editor, caption] :
         {std::pair{edtPaidCash, "Amount:"}, std::pair{edtRate, "Rate:"}, std::pair{edtFine, "Interests:"}})
        editor->SetNumberCaption(
            T(QLatin1String(caption)), [this](const QString& text) { Say(text); },
            [this](const QString& text) { return T(text); });
    connect(edtRate, &QLineEdit::editingFinished, this, [this] { edtRateValidate(); });
    connect(edtFine, &QLineEdit::editingFinished, this, [this] { edtFineValidate(); });
    connect(edtPaidCash, &QLineEdit::editingFinished, this, [this] { edtPaidCashValidate(); });
    connect(edtONr, &QLineEdit::editingFinished, this, [this] { edtONrExit(); });
    tblHeaderCurrencies = new TTable(Data ? Data->database : nullptr, QStringLiteral("CURRENCIES"), this);
    tblHeaderCurrencies->SetReadOnly(true);
    lstCurrency = new TDBLookupBox(this, QStringLiteral("lstCurrency"));
    lstCurrency->SetDataSource(srcInvoices);
    lstCurrency->SetDataField(QStringLiteral("CURRENCYID"));
    lstCurrency->SetListSource(new TDataSource(tblHeaderCurrencies, this), QStringLiteral("ID"),
                               QStringLiteral("CODE;NAME"));
    // The currency decides whether the rate can be typed and which payment types are offered, so
    // both are refreshed as soon as one is chosen.
    lstCurrency->OnCloseUp = [this](TDBLookupBox*) { UpdateRateEdit(); };
    tblHeaderDivisions = new TTable(Data ? Data->database : nullptr, QStringLiteral("DIVISIONS"), this);
    tblHeaderDivisions->SetReadOnly(true);
    lstDivision = new TDBLookupBox(this, QStringLiteral("lstDivision"));
    lstDivision->SetDataSource(srcInvoices);
    lstDivision->SetDataField(QStringLiteral("DIVISIONID"));
    lstDivision->SetListSource(new TDataSource(tblHeaderDivisions, this), QStringLiteral("ID"),
                               QStringLiteral("CODE;NAME"));
    lstDivision->OnCloseUp = [this](TDBLookupBox*) { lstDivisionExit(); };
    queCash = new TQuery(Data ? Data->database : nullptr, this);
    // Every payment type until the window, once shown, reads those of the invoice's currency: the
    // look-up names a stored invoice's type (or a new one's none) before the window is first shown.
    queCash->SetSQL(QStringLiteral("select * from CASH"));
    srcCash = new TDataSource(queCash, this);
    edtCash = new TDBLookupBox(this, QStringLiteral("edtCash"));
    edtCash->SetDataSource(srcInvoices);
    edtCash->SetDataField(QStringLiteral("CASHID"));
    edtCash->SetListSource(srcCash, QStringLiteral("ID"), QStringLiteral("NAME"));
    // Shared by the two callbacks below, which outlive this method: opening the list notes the
    // payment type and closing it passes that type on, so edtCashCloseUp can tell a new choice
    // from the old one.
    auto previousCash = std::make_shared<int>(0);
    edtCash->OnInitPopup = [this, previousCash](TDBLookupBox*) {
        *previousCash = HeaderValue("CASHID").toInt();
        // The list is read for the invoice's currency each time it opens, since the currency may
        // have changed in between.
        FillCashList(HeaderValue("CURRENCYID").toString());
    };
    edtCash->OnCloseUp = [this, previousCash](TDBLookupBox*) { edtCashCloseUp(*previousCash); };
    datDoc->OnInvalidText = [this](TDBDateEdit*, const QString& text) { datDocValidate(text); };
    datDeal->OnInvalidText = [this](TDBDateEdit*, const QString& text) { datDealValidate(text); };
    // Stores the day in the working header first and then colours the editor by its difference
    // from the document date.
    datDeal->OnChange = [this](TDBDateEdit*) {
        KeepDealDate();
        CheckDealDate();
    };
    datPayment->OnInvalidText = [](TDBDateEdit* e, const QString&) { e->SetDate(Date()); };

    lstProject = new TDBLookupBox(this, QStringLiteral("lstProject"));
    lstProject->SetDataSource(srcInvoices);
    lstProject->SetDataField(QStringLiteral("PROJECTID"));
    lstProject->SetListSource(new TDataSource(Data ? Data->tblProjects : nullptr, this), QStringLiteral("ID"),
                              QStringLiteral("CODE;NAME"));
    lstProject->OnInitPopup = [this](TDBLookupBox*) { lstProjectInitPopup(); };
    lstProject->OnCloseUp = [this](TDBLookupBox*) { lstProjectCloseUp(); };
    auto* srcComments = new TDataSource(Data ? Data->tblComments : nullptr, this);
    // Makes one pair of code box and text memo. The number builds both the widget and the field
    // names: 2 gives lstComment2 and edtComment2 on COMMENT2ID and COMMENT2MEMO.
    const auto comment = [&](int which, TDBLookupBox*& box, TDBMemo*& memo) {
        const QString n = QString::number(which);
        box = new TDBLookupBox(this, QStringLiteral("lstComment") + n);
        box->SetDataSource(srcInvoices);
        box->SetDataField(QStringLiteral("COMMENT%1ID").arg(n));
        box->SetListSource(srcComments, QStringLiteral("ID"), QStringLiteral("CODE;COMMENT"));
        box->OnCloseUp = [this, which](TDBLookupBox*) { CommentCloseUp(which); };
        memo = new TDBMemo(this, QStringLiteral("edtComment") + n);
        memo->SetDataSource(srcInvoices);
        memo->SetDataField(QStringLiteral("COMMENT%1MEMO").arg(n));
        // The list's button is what chooses a code; the memo shows the text.
        box->setMaximumWidth(60);
    };
    // The captions run the other way round from the field numbers: COMMENT2 is laid out as
    // "Comment:" and COMMENT1 as "Comment 2:".
    comment(2, lstComment2, edtComment2);
    comment(1, lstComment1, edtComment1);

    cbRound = new QComboBox(this);
    cbRound->setObjectName(QStringLiteral("cbRound"));
    for (const auto& r : RoundSteps)
        cbRound->addItem(T(QLatin1String(r.Text)), r.Step);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so showing a
    // stored value does not write it back.
    connect(cbRound, &QComboBox::activated, this, [this](int index) { cbRoundCloseUp(index); });
    // Whether the invoice goes into the month's batch e-invoice file (ECONDITION).
    cbEInvoice = new QComboBox(this);
    cbEInvoice->setObjectName(QStringLiteral("cbEInvoice"));
    for (const auto& [text, value] :
         {std::pair{"No usage", 0}, std::pair{"Limited", 1}, std::pair{"Full", 2}})
        cbEInvoice->addItem(T(QLatin1String(text)), value);
    connect(cbEInvoice, &QComboBox::activated, this, [this](int index) {
        if (Editing() && Header() && index >= 0)
            SetHeaderValue("ECONDITION", cbEInvoice->itemData(index));
    });
    // The two choices show the field of the shown row (the first item for none or a value not offered).
    const auto follow = [this](QComboBox* box, const char* field) {
        // Follows the row: a change of some other field is skipped, while a call without a field
        // refreshes the box.
        connect(srcInvoices, &TDataSource::DataChange, this, [this, box, field](TField* changed) {
            if (changed && changed->FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) != 0)
                return;
            const double value = Header() ? HeaderValue(field).toDouble() : 0;
            int at = 0;
            // qFuzzyCompare does not work when one side is 0, so 1 is added to both: "No rounding"
            // compares 1 with 1, and the step 0.05 compares 1.05 with 1.05.
            for (int i = 0; i < box->count(); ++i)
                if (qFuzzyCompare(1 + box->itemData(i).toDouble(), 1 + value))
                    at = i;
            box->setCurrentIndex(at);
        });
    };
    follow(cbEInvoice, "ECONDITION");
    follow(cbRound, "ROUND");
    // The two flags likewise: each value its state, any other grey (VAT_TAX_BOUND 0: not chosen).
    const auto flag = [this](const char* name, const char* field, int ticked, int cleared,
                             void (TfrmInvoice::*click)(bool)) {
        QCheckBox* box = new TFlagBox(this, QLatin1String(name));
        // The clicked signal follows a user's click only, so setCheckState in the handler below
        // can show the stored value without calling the click method.
        connect(box, &QCheckBox::clicked, this, [this, click](bool on) { (this->*click)(on); });
        connect(srcInvoices, &TDataSource::DataChange, this,
                [this, box, field, ticked, cleared](TField* changed) {
                    if (changed &&
                        changed->FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) != 0)
                        return;
                    const QVariant value = Header() ? HeaderValue(field) : QVariant();
                    // A null value becomes -1, which is neither state of either flag and so shows
                    // grey. Read as 0 it would show chkTriangular as cleared.
                    const int v = value.isNull() ? -1 : value.toInt();
                    box->setCheckState(v == ticked    ? Qt::Checked
                                       : v == cleared ? Qt::Unchecked
                                                      : Qt::PartiallyChecked);
                });
        return box;
    };
    chkTriangular = flag("chkTriangular", "DELIVERYTYPEID", 1, 0, &TfrmInvoice::chkTriangularClick);
    chkVatTaxBound = flag("chkVatTaxBound", "VAT_TAX_BOUND", 2, 1, &TfrmInvoice::chkVatTaxBoundClick);
    // Who issued the invoice: the user who made it, shown only.
    edtUserName = edit("edtUserName", "USERNAME");
    editRound = edit("editRound", "ROUND");
    editRound->setReadOnly(true);
    // A read-only VAT field is skipped, so merely passing through it neither posts the header nor
    // recalculates the totals.
    connect(edtTax, &QLineEdit::editingFinished, this, [this] {
        if (!edtTax->isReadOnly())
            edtTaxValidate(edtTax->text());
    });

    // Keys.
    new TKeyHook(LookupEdit(lstCustomer), [this](int key) { return lstCustomerKeyUp(key); });
    for (QWidget* w :
         std::initializer_list<QWidget*>{datDoc->Editor(), edtONr, edtRef, edtSourceDocNr, edtRate})
        new TKeyHook(w, [this, w](int key) { return HeaderKeyDown(w, key); });
    for (TDBLookupBox* box : {lstDivision, lstCurrency, lstComment2})
        new TKeyHook(LookupEdit(box), [this, box](int key) { return HeaderKeyDown(box, key); });
    new TKeyHook(LookupEdit(edtCash), [this](int key) { return OnBottomPanelKeyPress(edtCash, key); });
    new TKeyHook(datPayment->Editor(), [this](int key) { return OnBottomPanelKeyPress(datPayment, key); });
    for (QWidget* w : std::initializer_list<QWidget*>{edtPaidCash, edtFine})
        new TKeyHook(w, [this, w](int key) { return OnBottomPanelKeyPress(w, key); });
    for (QWidget* w : std::initializer_list<QWidget*>{edtMInvoiceSum, edtTax, edtRound, edtMSum, edtMPaid})
        new TKeyHook(w, [this, w](int key) { return TotalsKeyDown(w, key); });
    // Enter is used up here even when editRoundKeyPress does nothing because the invoice is not
    // being edited.
    new TKeyHook(editRound, [this](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            editRoundKeyPress(key);
            return true;
        }
        return false;
    });
    // The field is read-only, so entering it opens the list of rounding steps, through which the
    // value is chosen.
    new TFocusHook(editRound, [this] { editRoundEnter(); }, {});
    // Leaving a look-up (not for its own list) ends its choice.
    new TFocusHook(LookupEdit(lstProject), {}, [this] { lstProjectCloseUp(); });
    new TFocusHook(LookupEdit(lstComment1), {}, [this] { CommentExit(1); });
    new TFocusHook(LookupEdit(lstComment2), {}, [this] { CommentExit(2); });
    // The customer, the document date and the payment type check what was left behind; the
    // customer and a date in a closed year take the cursor back.
    const auto toEditor = [this](QWidget* to) { return LeavesToEditor(to); };
    // Through the last argument the check is tied to moves towards another editor, as
    // LeavesToEditor defines them.
    new TFocusHook(
        LookupEdit(lstCustomer), {}, [this] { lstCustomerExit(); }, toEditor);
    // A typed document date is taken (datDocValidate) on Enter or on leaving, before the leave's
    // check reads it; an invalid text reaches datDocValidate through the editor's own check.
    auto docDateTyped = std::make_shared<bool>(false);
    // The textEdited signal comes from typing and not from dates set by the program, so a date the
    // window filled in is not validated as if typed.
    connect(datDoc->Editor(), &QLineEdit::textEdited, this, [docDateTyped] { *docDateTyped = true; });
    // The flag is cleared before the work, so Enter followed by leaving takes the same text once.
    // Without the flag, merely passing through the field would set the transaction date back to
    // the document date.
    const auto takeTypedDocDate = [this, docDateTyped] {
        if (!*docDateTyped)
            return;
        *docDateTyped = false;
        TDateTime typed = 0;
        const QString text = datDoc->Text();
        if (!Editing() || datDoc->ReadOnly())
            return;
        datDoc->SetText(text);
        // Text that is a date goes to datDocValidate from here. Other text is left to the editor's
        // own check, which keeps it from being reported twice.
        if (TryStrToDate(text.trimmed(), typed))
            datDocValidate(text);
    };
    connect(datDoc->Editor(), &QLineEdit::editingFinished, this, takeTypedDocDate);
    new TFocusHook(
        datDoc->Editor(), {},
        [this, takeTypedDocDate] {
            takeTypedDocDate();
            if (Editing() && !State.Navigating)
                datDocExit();
        },
        toEditor);
    new TFocusHook(
        LookupEdit(edtCash), {}, [this] { edtCashExit(); }, toEditor);

    // The order is the order on screen, and the position decides the column, so moving an entry
    // can also move it to the other side.
    const struct {
        const char* Caption;
        QWidget* Editor;
    } rows[] = {{"Customer:", lstCustomer},
                {"", paintboxPartner},
                {"", mem},
                {"Deadline:", datPayment},
                {"Reference:", edtRef},
                {"Currency:", lstCurrency},
                {"Rate:", edtRate},
                {"Department:", lstDivision},
                {"Interests:", edtFine},
                {"Immediate Payment Type:", edtCash},
                {"Project:", lstProject},
                {"Usage in e-invoice:", cbEInvoice},
                {"EU Triangular:", chkTriangular},
                {"Applicable for VAT:", chkVatTaxBound},
                {"Comment:", lstComment2},
                {"", edtComment2},
                {"Comment 2:", lstComment1},
                {"", edtComment1},
                {"Issued By:", edtUserName}};
    // Two columns of fields, the customer's beside the invoice's others: one column would make the
    // window taller than a usual screen and leave the lines a single row. The memos keep a few lines
    // (they scroll), so the room left goes to the lines.
    for (TDBMemo* memo : {mem, edtComment1, edtComment2}) {
        // Room for three lines plus the frame and the document's margin, each on two sides. With a
        // line spacing of 16, a frame of 1 and a margin of 4 that is 48 + 2 + 8 = 58 pixels.
        memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 3 + 2 * memo->frameWidth() +
                             int(2 * memo->document()->documentMargin()));
        memo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Counted from 0: ten entries, "Customer:" to "Immediate Payment Type:", stand in the left
    // column. A row added among them must raise this number, or the last of them slips to the
    // right.
    const int rightFrom = 10; // from "Project:" on
    // Both columns start at grid row 2; the two rows above are not filled by this method.
    int row = 2;
    for (int k = 0; k < int(std::size(rows)); ++k) {
        const auto& r = rows[k];
        auto* label = new QLabel(T(QLatin1String(r.Caption)), this);
        // The labels of the reference and the department are kept, because
        // ApplyDimensionVisibility hides them together with their editors.
        if (r.Editor == edtRef)
            lblRef = label;
        if (r.Editor == lstDivision)
            lblDepartment = label;
        if (k == rightFrom)
            row = 2;
        if (k < rightFrom) {
            header->addWidget(label, row, 0);
            // The left editors span grid columns 1 to 3, which is why the right column's labels
            // start at 4.
            header->addWidget(r.Editor, row++, 1, 1, 3);
        } else {
            header->addWidget(label, row, 4);
            header->addWidget(r.Editor, row++, 5);
        }
    }
}

// True only for a widget of this window that lies outside its button bars. Focus going to a
// button, to another window or nowhere is not a move to an editor, so a check that takes the
// cursor back does not stand between the user and a button.
bool TfrmInvoice::LeavesToEditor(QWidget* to) const
{
    if (!to || to->window() != this)
        return false;
    for (const QWidget* bar : {Manage, Navigate, Saving, PrintBar, TransactionBar, RefreshBar})
        if (bar->isAncestorOf(to))
            return false;
    return true;
}

void TfrmInvoice::paintboxClick()
{
    if (PaymentsCommand)
        PaymentsCommand();
    else
        Say(T(QStringLiteral("The payments of an invoice are not available in this version")));
}

void TfrmInvoice::ApplyDimensionVisibility()
{
    if (!Data || !Data->database)
        return;
    const bool divisions = HasOwnDivisions(*Data->database);
    // The "P" column while there are projects to split over.
    cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))
        ->SetVisible(Data->database->ExecuteScalar(QStringLiteral("select ID from PROJECTS")).isValid());
    lblDepartment->setVisible(divisions);
    lstDivision->setVisible(divisions);
    // Only "X" shows the reference field; another value, or none at all, hides it with its label.
    const bool reference = Data->GetUserSetting(QStringLiteral("default-invoicerefnr")) == QLatin1String("X");
    lblRef->setVisible(reference);
    edtRef->setVisible(reference);
}

// Keeps the country of one partner, so repeated calls for the same partner do not query again.
// With force it is read anew even then, as paintboxPartnerClick needs after the customer's card
// was open.
void TfrmInvoice::LoadPartnerCountry(bool force)
{
    const int partner = HeaderValue("PARTNERID").toInt();
    if (!force && partner == PartnerCountry.PartnerId)
        return;
    const int countryId = PartnerCountry.Country.Id;
    PartnerCountry.Country = {};
    PartnerCountry.Country.Id = countryId;
    PartnerCountry.Country.IsHomeCountry = true;
    try {
        const QVariant country = Data->database->ExecuteScalar(
            QStringLiteral("SELECT Country_id FROM CONTACTS WHERE AutoInc = ?"), {partner});
        // A customer without a country, null or 0, stays marked as belonging to the home country.
        if (!country.isNull() && country.toDouble() > 0)
            PartnerCountry.Country = Data->GetCountryInfo(int(country.toDouble()));
    } catch (const Exception& e) {
        LogProblem(e); // the cache keeps the home country
    }
    // Set after a failed reading too, so the query is not tried again until the partner changes or
    // a reading is forced.
    PartnerCountry.PartnerId = partner;
}

// Copies address, interest and currency of the chosen customer into the invoice. The country must
// have been loaded before, as lstCustomerCloseUp does, because the address takes it from the
// cache.
void TfrmInvoice::ApplyPartner()
{
    if (!isVisible() || State.RecalcOff || State.NewDateFlag || !Header())
        return;
    const THeaderPartner partner = LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt());
    // The country line follows the cached partner country, as the address is built for it.
    THeaderPartner shown = partner;
    shown.CountryId = PartnerCountry.Country.Id;
    SetHeaderValue("ADDRESS", PartnerAddressText(shown, CompanyCountryId));
    // Null means the customer has no rate of its own, and the invoice keeps what it has. A stored
    // 0 is a value and is written; the currency below follows the same rule.
    if (!partner.Interest.isNull())
        SetHeaderValue("FINE", partner.Interest);
    if (!partner.CurrencyId.isNull())
        SetHeaderValue("CURRENCYID", partner.CurrencyId);
}

// Renews the address alone. Interest and currency stay as they are on the invoice, and unlike
// ApplyPartner it also works while the window is hidden.
void TfrmInvoice::ApplyPartnerAddress()
{
    if (!Header())
        return;
    THeaderPartner shown = LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt());
    shown.CountryId = PartnerCountry.Country.Id;
    SetHeaderValue("ADDRESS", PartnerAddressText(shown, CompanyCountryId));
}

// Brings the rate field, the currency and the payment types into line with the invoice's currency
// and payments. It has to follow each change of currency or date, since the base currency is
// looked up by day.
void TfrmInvoice::UpdateRateEdit()
{
    if (!isVisible() || State.RecalcOff || State.NewDateFlag || !Header())
        return;
    // The transaction date decides the base currency; the document date stands in only while the
    // former is empty.
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    const int base = Data->GetBaseCurrencyId(day);
    const QVariant currency = HeaderValue("CURRENCYID");
    const bool isBase = currency.isNull() || currency.toInt() == base;
    const double paid = PanelNumberOfText(edtMPaid->text(), true).value_or(0);
    // An empty paid field is passed as null, so DecideRateEdit can tell "nothing shown" from a
    // paid amount of 0.
    const QVariant paidShown = edtMPaid->text().trimmed().isEmpty() ? QVariant() : QVariant(paid);
    const TRateState s = DecideRateEdit(isBase, State.NewDocument, Editing(), paidShown,
                                        HeaderValue("CASHPAYMENT").toDouble());
    // Untouched ends the method, so the currency and the list of payment types are left alone as
    // well.
    if (s.Edit == TRateEdit::Untouched)
        return;
    edtRate->setReadOnly(s.Edit == TRateEdit::Locked);
    edtRate->setEnabled(s.Edit == TRateEdit::Editable);
    // Written only when it differs, which spares the row a change when the rate is already 1.
    if (s.RateIsOne && HeaderValue("CURRENCYRATE").toDouble() != 1.0)
        SetHeaderValue("CURRENCYRATE", 1.0);
    if (currency.isNull())
        SetHeaderValue("CURRENCYID", base);
    // Comes after the currency is filled in, so an invoice that had none gets the payment types of
    // the base currency.
    FillCashList(HeaderValue("CURRENCYID").toString());
}

// Works out the deadline from the document date and the customer's payment term and puts it into
// the row and the date editor. It runs again whenever the customer or the document date is
// changed.
void TfrmInvoice::leiamaksetahtaegClick()
{
    if (!Editing() || !Header())
        return;
    const QVariant term = Data->database->ExecuteScalar(
        QStringLiteral("SELECT Paymentterm_days FROM CONTACTS WHERE AutoInc = ?"),
        {HeaderValue("PARTNERID").toInt()});
    // A term of 14.6 days is rounded to 15. A missing term is passed as null, so it stays distinct
    // from a term of 0 days, along with the company's default.
    const TDateTime due =
        InvoiceDueDate(datDoc->Date(), term.isNull() ? QVariant() : QVariant(qRound(term.toDouble())),
                       Data->GetUserSetting(QStringLiteral("default-deadline")));
    if (TDataSet* header = Header()) {
        // A row in browse state takes no values, so it is put into edit state before the
        // assignment.
        if (header->State() == dsBrowse)
            header->Edit();
        header->FieldByName(QStringLiteral("DEADLINE"))->SetAsDateTime(due);
        datPayment->SetDate(due);
    }
}

void TfrmInvoice::FillCashList(const QString& currencyId)
{
    if (State.Navigating || !Data || !Data->database)
        return;
    bool number = false;
    // Empty text or text that is no number, such as that of a null currency, falls back to the
    // base currency of the transaction date, or of today when that date is empty.
    int id = currencyId.toInt(&number);
    if (!number || currencyId.isEmpty())
        id = Data->GetBaseCurrencyId(datDeal->Date() > 0 ? datDeal->Date() : Date());
    ReadCashList(id);
}

void TfrmInvoice::ReadCashList(int currencyId)
{
    queCash->Close();
    // The query starts out as a plain list of all types without a parameter, so the SQL with
    // CURRENCYID must be in place before the parameter is set.
    queCash->SetSQL(CashListSql());
    queCash->ParamByName(QStringLiteral("CURRENCYID"))->SetAsInteger(currencyId);
    queCash->Open();
}

// Writes NR, which is separate from the invoice number in BILLNR. It depends on the document date,
// so datDocExit asks for it again. False means nothing was assigned.
bool TfrmInvoice::AssignNextInvoiceNr()
{
    if (State.NumberingSkip || !Header())
        return false;
    SetHeaderValue("NR", NextInvoiceRowNr(*Data->database, HeaderValue("ID").toInt(), datDoc->Date()));
    return true;
}

// Proposes an invoice number and a reference for a new invoice by its department. It overwrites a
// number already typed, so it belongs to a change of department and not to a plain refresh.
void TfrmInvoice::AssignInvoiceNumberAndReference()
{
    if (!State.NewDocument || !State.InvoiceMode || !Header())
        return;
    const int division = HeaderValue("DIVISIONID").toInt();
    const THeaderPartner partner = LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt());
    try {
        const TInvoiceNumbers numbers = PeekInvoiceNumbers(*Data->database, division, {});
        SetHeaderValue("BILLNR", numbers.BillNr);
        // Kept beside BILLNR because the user can type another number there; edtONrExit changes
        // the field but not this copy.
        State.ProposedNumber = numbers.BillNr;
        // A customer's reference base stays as the customer choice set it.
        if (partner.ReferenceBase.isEmpty())
            SetHeaderValue("REFERENCENR", numbers.ReferenceNr);
    } catch (const ENumberSeriesRefused& e) {
        // The refusal is told, and the number and reference the header already has stay.
        Say(e.Message());
    }
}

// Fills empty dates and then checks the years of both dates. False means that a date was refused;
// datDocExit passes this on to its caller.
bool TfrmInvoice::CheckDatesInOpenYear()
{
    DefaultDocumentDate();
    const TDateTime today = Date();
    // Both 0 and EmptyDate count as no date. Filling comes before the early return below, so the
    // dates are set even when the years are not checked.
    if (datDoc->Date() == 0 || datDoc->Date() == EmptyDate)
        datDoc->SetDate(today);
    if (datDeal->Date() == 0 || datDeal->Date() == EmptyDate)
        datDeal->SetDate(today);
    if (State.NewDateFlag || State.Navigating)
        return true;
    return DatesInOpenYears(DateNotInYearSaveText, DealDateNotInYearSaveText, CheckFinancialYearsText);
}

// The order matters: the country is loaded before ApplyPartner builds the address with it, and the
// currency set there has to be in the row before UpdateRateEdit reads it.
void TfrmInvoice::lstCustomerCloseUp()
{
    LoadPartnerCountry(false);
    ApplyPartner();
    UpdateRateEdit();
    ApplyPartnerDiscount();
    leiamaksetahtaegClick();
    const THeaderPartner partner = LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt());
    // A customer's own reference base replaces the reference. Without one, the reference is left
    // for lstCustomerExit to settle.
    if (!partner.ReferenceBase.isEmpty())
        SetHeaderValue("REFERENCENR", ReferenceOfBase(partner.ReferenceBase));
    ShowPartnerCaption(partner);
}

void TfrmInvoice::ShowPartnerCaption(const THeaderPartner& partner)
{
    // The name becomes a link that opens the customer's card. It is escaped, so a name with "<" or
    // "&" shows as written and is not read as markup.
    paintboxPartner->setText(
        partner.Id == NoPartnerId
            ? QString()
            : QStringLiteral("<a href=\"card\">%1</a>").arg(partner.Name.toHtmlEscaped()));
}

void TfrmInvoice::lstCustomerExit()
{
    if (!Editing() || State.Navigating || State.Closing || !Header())
        return;
    const int partner = HeaderValue("PARTNERID").toInt();
    // Without a customer the cursor goes back to the box, and a new invoice still gets its row
    // number.
    if (partner == NoPartnerId) {
        if (isVisible()) {
            if (!lstCustomer->ReadOnly())
                lstCustomer->setFocus();
            if (State.NewDocument)
                AssignNextInvoiceNr();
        }
        return;
    }
    // A stored invoice keeps its reference. For a new one it is worked out from the customer's
    // base or, without a base, from the invoice number and the department.
    if (State.NewDocument) {
        const THeaderPartner p = LoadHeaderPartner(*Data->database, partner);
        SetHeaderValue("REFERENCENR", p.ReferenceBase.isEmpty()
                                          ? InvoiceReferenceNr(HeaderValue("BILLNR").toString(),
                                                               HeaderValue("DIVISIONID").toInt())
                                          : ReferenceOfBase(p.ReferenceBase));
    }
    lstCurrencyExit();
}

void TfrmInvoice::datDocValidate(const QString& text)
{
    TDateTime date = 0;
    if (!HeaderDateOfText(text, Date(), date))
        Say(T(QLatin1String(InvalidDateText)));
    // A new document date also replaces the transaction date. The deadline and the base currency
    // depend on these dates, so they are redone after both are set.
    datDoc->SetDate(date);
    datDeal->SetDate(date);
    leiamaksetahtaegClick();
    UpdateRateEdit();
}

bool TfrmInvoice::datDocExit()
{
    if (!CheckDatesInOpenYear())
        return false; // the date keeps the focus
    if (State.NewDateFlag)
        return true;
    if (DocDateInOpenYear(DateNotInYearText)) {
        CheckDealDate();
        // The row number belongs to the document date, so it is fetched again once that date is
        // known to lie in an open year.
        AssignNextInvoiceNr();
    }
    return true;
}

void TfrmInvoice::datDealValidate(const QString& text)
{
    TDateTime date = 0;
    if (!HeaderDateOfText(text, Date(), date))
        Say(T(QLatin1String(InvalidDateText)));
    // The document date is left alone here. CheckDealDate then marks the field if the two days
    // differ.
    datDeal->SetDate(date);
    CheckDatesInOpenYear();
    CheckDealDate();
}

void TfrmInvoice::KeepDealDate()
{
    // The transaction date has no field of its own in the editor: while editing, what it shows is
    // the working header's TRANSDATE, which the save stores and posts by.
    if (!Editing() || !Header() || Header() != tblMInvoices)
        return;
    const TDateTime day = datDeal->Date();
    if (day <= 0 || day == EmptyDate)
        return;
    // Whole days are compared: a stored 45000.75 and a shown 45000 are the same day, so nothing is
    // written. This keeps a refresh of the editor from changing the row.
    const QVariant stored = HeaderValue("TRANSDATE");
    if (stored.isValid() && !stored.isNull() &&
        int(Header()->FieldByName(QStringLiteral("TRANSDATE"))->AsDateTime()) == int(day))
        return;
    SetHeaderValue("TRANSDATE", day);
}

bool TfrmInvoice::DealDateMarked() const
{
    // The time of day is cut off, so two times on the same day do not count as different dates.
    return int(datDeal->Date()) != int(datDoc->Date());
}

void TfrmInvoice::CheckDealDate()
{
    if (!isVisible())
        return;
    // The empty style sheet takes the colour away again once the dates agree.
    datDeal->Editor()->setStyleSheet(
        DealDateMarked() ? QStringLiteral("QLineEdit { background-color: #FF8080; }") : QString());
}

void TfrmInvoice::edtONrExit()
{
    if (!Editing() || !Header() || edtONr->isReadOnly())
        return;
    const QString typed = InvoiceNumberOfText(edtONr->text());
    // The editor is rewritten only when InvoiceNumberOfText changed what was typed.
    if (typed != edtONr->text())
        edtONr->setText(typed);
    SetHeaderValue("BILLNR", typed);
    const THeaderPartner p = LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt());
    // The reference follows the typed number unless the customer has a reference base, which does
    // not depend on the number.
    if (p.ReferenceBase.isEmpty())
        SetHeaderValue("REFERENCENR", InvoiceReferenceNr(typed, HeaderValue("DIVISIONID").toInt()));
}

void TfrmInvoice::lstCurrencyExit()
{
    UpdateRateEdit();
}

void TfrmInvoice::edtRateValidate()
{
    if (!Header())
        return;
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    const bool base = Data->IsBaseCurrency(HeaderValue("CURRENCYID").toInt(), day);
    // The base currency has the rate 1 by definition, so another rate typed for it is replaced.
    if (base && Editing())
        SetHeaderValue("CURRENCYRATE", 1.0);
    if (isVisible())
        edtRate->setReadOnly(base || lstCurrency->ReadOnly());
}

void TfrmInvoice::lstDivisionExit()
{
    // The number and the reference depend on the department. A stored invoice keeps those it has.
    if (State.NewDocument && isVisible())
        AssignInvoiceNumberAndReference();
}

void TfrmInvoice::edtCashCloseUp(int previousCashId)
{
    if (!isVisible() || !Header())
        return;
    const int cash = HeaderValue("CASHID").toInt();
    // Closing the list on the same type keeps an amount the user may have typed.
    if (cash == previousCashId)
        return;
    // The amount passed is what is still owed plus what was already paid here: with 40 left and 60
    // in CASHPAYMENT it is 100. Without adding the 60 back, a change of type would count that
    // payment twice.
    SetHeaderValue("CASHPAYMENT",
                   CashPaymentOfType(cash, PanelNumberOfText(edtMLeft->text(), true).value_or(0) +
                                               HeaderValue("CASHPAYMENT").toDouble()));
    RecalcTotals();
}

void TfrmInvoice::edtCashExit()
{
    if (!isVisible() || !Editing() || !Header())
        return;
    if (HeaderValue("CASHID").toInt() == 0) {
        // A payment needs a type, so leaving the box without one clears the amount and works the
        // totals out again.
        SetHeaderValue("CASHPAYMENT", 0.0);
        RecalcTotals();
    }
}

void TfrmInvoice::edtPaidCashValidate()
{
    if (!Editing() || !Header())
        return;
    // Text that is no number stays, refused by its editor, for the user to mend.
    const std::optional<double> paid = PanelNumberOfText(edtPaidCash->text(), true);
    if (!paid)
        return;
    // The amount goes into the row before the totals are worked out, since they are to reflect it.
    SetHeaderValue("CASHPAYMENT", *paid);
    RecalcTotals();
}

void TfrmInvoice::edtFineValidate()
{
    if (!Editing() || !Header())
        return;
    if (const std::optional<double> fine = PanelNumberOfText(edtFine->text(), true))
        SetHeaderValue("FINE", *fine);
}

// Opens the customer's card, with the cursor on the e-mail or bank field when asked, and does
// nothing without a customer. SendByEmail uses the first when the recipient's address is missing.
void TfrmInvoice::paintboxPartnerClick(bool focusEmail, bool focusBank)
{
    const int partner = HeaderValue("PARTNERID").toInt();
    if (partner <= NoPartnerId)
        return;
    TCustomerValues values;
    try {
        values = LoadCustomer(*Data->database, partner);
    } catch (const EDatabaseError& e) {
        Say(e.Message());
        return;
    }
    OpenCustomerCard(values, false, focusEmail, focusBank);
    // Forced, because the country may have been changed on the card while the partner is still the
    // same.
    LoadPartnerCountry(true);
}

void TfrmInvoice::PutNewPartner(int partnerId)
{
    if (!Editing() || !Header())
        return;
    // Set first, because each step that follows reads the customer from the header.
    SetHeaderValue("PARTNERID", partnerId);
    ApplyPartner();
    UpdateRateEdit();
    ApplyPartnerDiscount();
    leiamaksetahtaegClick();
    lstCustomer->SetKeyValue(partnerId);
}

// Tidies the invoice and checks that it can be saved. False means the save must not go on. The
// tidying is not undone then: empty lines stay deleted and missing numbers stay 0.
bool TfrmInvoice::CheckBeforeSave()
{
    if (!Header())
        return false;
    if (HeaderValue("NR").isNull())
        SetHeaderValue("NR", 0);
    if (HeaderValue("ROUNDSUM").isNull())
        SetHeaderValue("ROUNDSUM", 0.0);
    // Lines without item and description go, however many follow one another.
    TDataSet* lines = srcDetails->DataSet();
    if (lines && lines->Active()) {
        lines->First();
        while (!lines->Eof()) {
            const TField* item = lines->FieldByName(QStringLiteral("ARTICLEID"));
            const TField* text = lines->FieldByName(QStringLiteral("DESCRIPTION"));
            // Item 1 counts as no item, like null. A line with a description stays even without an
            // item. Delete already moves on to the following line, so Next is called only for a
            // line that is kept; calling both would skip one.
            if ((item->IsNull() || item->AsInteger() == 1) && text->AsString().isEmpty())
                lines->Delete();
            else
                lines->Next();
        }
        if (lines->IsEmpty()) {
            Say(T(QStringLiteral("Please enter at least one record")));
            // Leaves an empty line ready for typing after the refusal.
            lines->Append();
            return false;
        }
    }
    if (HeaderValue("PARTNERID").toInt() == NoPartnerId) {
        Say(T(QStringLiteral("Please select customer or vendor")));
        if (!lstCustomer->ReadOnly())
            lstCustomer->setFocus();
        return false;
    }
    const struct {
        QString Text;
        const char* Caption;
    } numbers[] = {{HeaderValue("CASHPAYMENT").toString(), "payd in cash"},
                   {edtFine->text(), "interests rate"},
                   {edtRate->text(), "currency rate"}};
    // Stops at the first text that fails, so the user meets one problem at a time.
    for (const auto& n : numbers)
        if (!CheckNumericText(n.Text, QLatin1String(n.Caption)))
            return false;
    return true;
}

void TfrmInvoice::CommentCloseUp(int which)
{
    if (!Editing() || !Header())
        return;
    // The number picks the pair of fields: 1 gives COMMENT1ID and COMMENT1MEMO.
    const QByteArray id = "COMMENT" + QByteArray::number(which) + "ID";
    const QByteArray memo = "COMMENT" + QByteArray::number(which) + "MEMO";
    const QVariant comment = HeaderValue(id.constData());
    if (comment.isNull())
        return;
    // The question comes up only when there is text to lose. Without the answer 1 the memo keeps
    // its text, although the newly chosen code is already in the ID field.
    if (!HeaderValue(memo.constData()).toString().isEmpty() &&
        ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Comment field is already filled. Would you like to replace the current "
                                    "text with selected text?")),
                   0, {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) != 1)
        return;
    // The text is copied into the invoice, so it can be edited there, and a later change in the
    // list of comments does not alter it.
    SetHeaderValue(memo.constData(),
                   Data->database->ExecuteScalar(QStringLiteral("SELECT COMMENT FROM COMMENTS WHERE ID = ?"),
                                                 {comment.toInt()}));
}

void TfrmInvoice::CommentExit(int which)
{
    const QByteArray id = "COMMENT" + QByteArray::number(which) + "ID";
    // Leaving the box without a choice stores 0 in place of null.
    if (Editing() && Header() && HeaderValue(id.constData()).isNull())
        SetHeaderValue(id.constData(), 0);
}

void TfrmInvoice::lstProjectCloseUp()
{
    // The project table belongs to the shared data module, so its filter is lifted even when no
    // invoice is being edited. Otherwise it would go on hiding projects from other users of the
    // table.
    if (Data && Data->tblProjects) {
        Data->tblProjects->SetFiltered(false);
        Data->tblProjects->SetFilter(QString());
    }
    if (!Editing() || !Header())
        return;
    // An id above 0 gives the whole invoice one project; 0 or null leaves the choice to the lines.
    State.ProjectMode = HeaderValue("PROJECTID").toInt() > 0 ? TProjectMode::InHeader : TProjectMode::InLines;
    // The lines' project splits only without a project of the whole invoice.
    cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))->ShowButtons =
        State.ProjectMode != TProjectMode::InHeader;
}

void TfrmInvoice::chkTriangularClick(bool ticked)
{
    if (Editing())
        SetHeaderValue("DELIVERYTYPEID", ticked ? 1 : 0);
}

void TfrmInvoice::chkVatTaxBoundClick(bool ticked)
{
    // A cleared box is stored as 1 and not as 0, because 0 shows as grey, not chosen.
    if (Editing())
        SetHeaderValue("VAT_TAX_BOUND", ticked ? 2 : 1);
}

void TfrmInvoice::cbRoundCloseUp(int index)
{
    if (!Editing() || !Header() || index < 0 || index >= cbRound->count())
        return;
    SetHeaderValue("ROUND", cbRound->itemData(index).toDouble());
    // The step is posted before the totals are worked out again, the same order as in
    // editRoundKeyPress, editRoundValidate and edtTaxValidate.
    PostHeader();
    RecalcTotals();
}

void TfrmInvoice::editRoundEnter()
{
    if (!Editing() || !cbRound->isEnabled())
        return;
    const double step = HeaderValue("ROUND").toDouble();
    // Selects the stored step before the list opens. A stored value that is not among the steps
    // leaves the selection as it was.
    for (int i = 0; i < cbRound->count(); ++i)
        if (qFuzzyCompare(1 + cbRound->itemData(i).toDouble(), 1 + step))
            cbRound->setCurrentIndex(i);
    cbRound->showPopup();
}

void TfrmInvoice::editRoundKeyPress(int key)
{
    if (!IsEnter(key) || !Editing() || !Header())
        return;
    // An empty field means no rounding, which is stored as 0.
    if (editRound->text().trimmed().isEmpty())
        SetHeaderValue("ROUND", 0.0);
    PostHeader();
    RecalcTotals();
    if (TakesCursor(edtRound))
        edtRound->setFocus();
}

void TfrmInvoice::editRoundValidate(const QString& text)
{
    if (!Editing() || !Header())
        return;
    // Text that cannot be read as an amount gives 0 and so turns the rounding off.
    SetHeaderValue("ROUND", PanelAmountOfText(text));
    PostHeader();
    RecalcTotals();
}

void TfrmInvoice::edtTaxValidate(const QString& text)
{
    if (!Editing() || !Header())
        return;
    // The totals compute the VAT total from the lines again, so what is typed does not outlast them.
    const double typed = PanelAmountOfText(text);
    SetHeaderValue("TAXSUM", typed > NumberLimit ? 0.0 : typed);
    PostHeader();
    RecalcTotals();
}

void TfrmInvoice::FocusFirstLine()
{
    // A disabled grid cannot take the cursor, which then stays where it is.
    if (!cxItems->isEnabled())
        return;
    cxItems->FocusFirstColumn(0);
    cxItems->setFocus();
}

// True means the key is used up. Enter opens the list until a customer is chosen and afterwards
// goes to the document date. It is used up even if that date cannot take the cursor.
bool TfrmInvoice::lstCustomerKeyUp(int key)
{
    if (lstCustomer->ReadOnly() || key == Qt::Key_Tab || key == Qt::Key_Backtab || IsModifier(key))
        return false;
    if (IsEnter(key)) {
        if (HeaderValue("PARTNERID").toInt() <= NoPartnerId)
            lstCustomer->DropDown();
        else if (TakesCursor(datDoc))
            datDoc->setFocus();
        return true;
    }
    // These two reach the box without opening its list.
    if (key == Qt::Key_Escape || key == Qt::Key_Delete)
        return false;
    lstCustomer->DropDown();
    return false; // the box still searches by what was typed
}

// Leads Enter through the header: from the document date to the invoice number, and from there to
// the first line. The return value tells the hook whether the key is used up; False lets the
// editor have it.
bool TfrmInvoice::HeaderKeyDown(QWidget* from, int key)
{
    const bool enter = IsEnter(key);
    if (from == datDoc || from == datDoc->Editor()) {
        if (enter && TakesCursor(edtONr)) {
            edtONr->setFocus();
            return true;
        }
    } else if (from == edtONr || from == edtRef || from == edtSourceDocNr) {
        if (enter) {
            FocusFirstLine();
            return true;
        }
    } else if (from == edtRate) {
        if (enter && TakesCursor(edtRate)) {
            FocusFirstLine();
            return true;
        }
    } else if (from == lstDivision) {
        // Only while editing (the rounding text is writable then).
        if (!Editing() || lstDivision->ReadOnly() || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
            IsModifier(key) || key == Qt::Key_Escape)
            return false;
        if (enter) {
            FocusFirstLine();
            return true;
        }
        // The list opens and the method ends with false, so the typed character still reaches the
        // box and is searched for.
        lstDivision->DropDown();
    } else if (from == lstCurrency) {
        if (lstCurrency->ReadOnly() || key == Qt::Key_Tab || key == Qt::Key_Backtab || IsModifier(key) ||
            key == Qt::Key_Escape)
            return false;
        if (enter) {
            // Enter confirms the currency and refreshes the rate field, and the cursor stays in
            // the box.
            UpdateRateEdit();
            return true;
        }
        lstCurrency->DropDown();
    } else if (from == lstComment2) {
        if (enter && !lstComment2->ReadOnly()) {
            FocusFirstLine();
            return true;
        }
    }
    return false;
}

// Enter goes from the payment type to its amount, on to the interest and then to the customer; the
// deadline leads to the interest as well. Without a payment type there is no amount to go to, and
// the key is left to the editor.
bool TfrmInvoice::OnBottomPanelKeyPress(QWidget* from, int key)
{
    if (!IsEnter(key))
        return false;
    QWidget* next = nullptr;
    if (from == edtCash) {
        if (HeaderValue("CASHID").toInt() > NoPartnerId)
            next = edtPaidCash;
    } else if (from == edtPaidCash || from == datPayment) {
        next = edtFine;
    } else if (from == edtFine) {
        next = lstCustomer;
    }
    if (!next || !TakesCursor(next))
        return false;
    next->setFocus();
    return true;
}

// Enter and Tab go from the VAT to the rounding and on to the document date. The other totals
// react to Enter alone: the invoice sum leads to the VAT, and the total to the paid amount and
// then to what is left. If the target cannot take the cursor, false lets Tab move as usual.
bool TfrmInvoice::TotalsKeyDown(QWidget* from, int key)
{
    const bool enter = IsEnter(key);
    QWidget* next = nullptr;
    if (from == edtTax && (enter || key == Qt::Key_Tab)) {
        // Enter is used up here and does not reach the edit, so the typed VAT is taken at once.
        // After Tab it is taken by the handler for leaving the field.
        if (enter && !edtTax->isReadOnly())
            edtTaxValidate(edtTax->text());
        next = TakesCursor(edtRound) ? edtRound : nullptr;
    } else if (from == edtRound && (enter || key == Qt::Key_Tab)) {
        next = TakesCursor(datDoc) ? datDoc : nullptr;
    } else if (from == edtMInvoiceSum && enter) {
        next = TakesCursor(edtTax) ? edtTax : nullptr;
    } else if (from == edtMSum && enter) {
        next = TakesCursor(edtMPaid) ? edtMPaid : nullptr;
    } else if (from == edtMPaid && enter) {
        next = edtMLeft;
    }
    if (!next)
        return false;
    next->setFocus();
    return true;
}
