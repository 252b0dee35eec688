/*
 * Asks for a period, an output and whether only recurring invoices count, then opens the preview
 * window with these choices. btnOKClick first makes sure that no invoice is being edited and, for
 * e-mail, that a new mailing may start. The preview runs modally inside that method and holds a
 * pointer back to this dialog, so that it can close both windows once the mailer has been started.
 * The quick period object and its binding join the period box to the two date fields, and their
 * date handlers stay attached until the dialog closes.
 */
#include "documents/sales/fInvoiceMailingReport.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uMailerHandOver.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceMailing.h"
#include "app/uQuickPeriod.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uWholeText.h"
#include "app/frames/fReportWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The same section name as in the preview window, so both look up their texts in one place.
const QString InvoiceMailingReportSection = QStringLiteral("InvoiceMailing");

} // namespace

TfrmInvoiceMailingReport::TfrmInvoiceMailingReport(QWidget* owner)
    : TForm(owner, QStringLiteral("frmInvoiceMailingReport"))
{
    SetCaption(T(QStringLiteral("Mailing / Printing Invoices")));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbQuickPeriod = new QComboBox(this);
    cbQuickPeriod->setObjectName(QStringLiteral("cbQuickPeriod"));
    datFrom = new TDBDateEdit(this, QStringLiteral("datFrom"));
    datTo = new TDBDateEdit(this, QStringLiteral("datTo"));
    edtOutput = new QComboBox(this);
    edtOutput->setObjectName(QStringLiteral("edtOutput"));
    // The order matters: btnOKClick takes index 0 as e-mail and anything else as printing.
    edtOutput->addItems({T(QStringLiteral("Email")), T(QStringLiteral("Printer"))});
    chkContractsOnly = new QCheckBox(T(QStringLiteral("Include recurring invoices only")), this);
    chkContractsOnly->setObjectName(QStringLiteral("chkContractsOnly"));
    form->addRow(T(QStringLiteral("Period:")), cbQuickPeriod);
    form->addRow(T(QStringLiteral("From:")), datFrom);
    form->addRow(T(QStringLiteral("To:")), datTo);
    form->addRow(T(QStringLiteral("Output:")), edtOutput);
    form->addRow(chkContractsOnly);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(T(QStringLiteral("Preview")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnClose = new QPushButton(T(QStringLiteral("Close")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
    // One handler for both the button and the help key, so the two open the same topic.
    const auto help = [] { ShowHelpTopic(QStringLiteral("201403041516")); };
    connect(btnHelp, &QPushButton::clicked, this, help);
    AddHelpKey(this, help);
    SetEnterOrder({datFrom, datTo, edtOutput, chkContractsOnly, btnOK});
    QuickPeriod = std::make_unique<TQuickPeriod>(TQuickPeriod::OnePeriod, Data ? Data->database : nullptr);
    // The binding is built on the period object and the three controls, so all of them have to
    // exist before this line.
    FPicker = std::make_unique<TQuickPeriodBinding>(*QuickPeriod, cbQuickPeriod, datFrom, datTo);
    FPicker->Fill(InvoiceMailingReportSection, QStringLiteral("GENERAL-PERIOD-EINVOICES"), true);
    FPicker->AttachDates(true);
    SetStayOnTop(true);
    SetDefaultCloseAction(TCloseAction::caFree);
    CreateForm();
    // A dialog this small would cut its title short.
    KeepTitleWhole(*this);
}

TfrmInvoiceMailingReport::~TfrmInvoiceMailingReport() = default;

void TfrmInvoiceMailingReport::FormClose(TCloseAction& action)
{
    // The date handlers go first; the main window comes back to the front.
    FPicker->AttachDates(false);
    if (frmMain)
        frmMain->activateWindow();
    action = TCloseAction::caFree;
}

QString TfrmInvoiceMailingReport::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, InvoiceMailingReportSection) : text;
}

void TfrmInvoiceMailingReport::SetPeriod(TDateTime from, TDateTime to)
{
    datFrom->SetDate(from);
    datTo->SetDate(to);
}

void TfrmInvoiceMailingReport::btnOKClick()
{
    // An enabled save button is taken as the sign of an open edit. The preview normally steers
    // this same invoice window from one invoice to the next, which would pull the edited one away.
    if (frmInvoice && frmInvoice->btnSave->isEnabled()) {
        ShowInMessageWindow(T(QStringLiteral(
            "Invoice editing is in progress. Please save or cancel your changes before you continue")));
        return;
    }
    const bool email = edtOutput->currentIndex() == 0;
    if (email) {
        bool mayStart = true;
        // The question is put by the first of three that is available: the hook, the main window,
        // or the general function with this dialog's own translation and message display. Printing
        // skips it, as it doesn't involve the mailer.
        if (ConfirmNewMailing) {
            mayStart = ConfirmNewMailing();
        } else if (frmMain) {
            mayStart = frmMain->ConfirmStopMailing(StopForNewMailing);
        } else {
            TMailerHandOverHooks hooks;
            hooks.Translate = [this](const QString& text) { return T(text); };
            hooks.Show = [](const QString& text) { ShowInMessageWindow(text); };
            mayStart = ::ConfirmStopMailing(StopForNewMailing, hooks);
        }
        if (!mayStart)
            return;
    }
    // Lives on the stack, so the preview and any invoice window it created are gone when this
    // method returns. Everything it reads on showing, such as mode and dates, must be set before
    // ShowModal, because its list is loaded in FormShow.
    TfrmInvoiceMailing mailing;
    mailing.Mode = email ? 1 : 0;
    mailing.btnOK->setText(T(email ? QStringLiteral("Send") : QStringLiteral("Print")));
    mailing.SetCaption(T(email ? QStringLiteral("Preview of invoices to be emailed")
                               : QStringLiteral("Preview of printable invoices")));
    mailing.ContractsOnly = chkContractsOnly->isChecked();
    mailing.FromDate = datFrom->Date();
    mailing.ToDate = datTo->Date();
    // Used only after the mailer was started; after printing, a cancel or a failed start this
    // dialog stays open for another try.
    mailing.Opener = this;
    // Called last, so the callback sees the finished settings and can still change them before the
    // list is read.
    if (BeforeMailingShown)
        BeforeMailingShown(mailing);
    mailing.ShowModal();
}
