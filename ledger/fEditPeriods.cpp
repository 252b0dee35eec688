/*
 * Shows one financial year for editing and hands back a verdict in Accepted, with the dates left
 * in the fields. FormShow decides which fields are open from NewYear, PeriodId and the archive
 * bounds that the owner has set. Saving runs CheckYearDates and, for an existing year,
 * ShortensPastBatches before the card closes. One card serves many showings, so FormShow resets
 * the results and hooks the date events, and FormClose unhooks them and enables the buttons again.
 */
#include "ledger/fEditPeriods.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "ledger/fPeriodsTransactions.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uFinancialYears.h"
#include "platform/ui/uDBControls.h"
#include "app/uMainRoutines.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The static is created at the first call and returned by reference, so a function assigned to the
// result serves every card from then on.
TYearArchiveRunner& YearArchiveRunner()
{
    static TYearArchiveRunner runner;
    return runner;
}

TfrmEditPeriods::TfrmEditPeriods(QWidget* owner) : TForm(owner, QStringLiteral("frmEditPeriods"))
{
    SetCaption(QStringLiteral("Financial Year Detail"));
    auto* form = new QFormLayout(this);
    // Gives a widget its object name and tag 1. edtCode and lblTransaction, which show data and no
    // fixed text, are named without the tag.
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        SetTag(w, 1);
    };
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setEnabled(false);
    datStart = new TDBDateEdit(this, QStringLiteral("datStart"));
    datFinish = new TDBDateEdit(this, QStringLiteral("datFinish"));
    lblArchive = new QLabel(QStringLiteral("Archive:"), this);
    named(lblArchive, "lblArchive");
    lblTransaction = new QLabel(this);
    lblTransaction->setObjectName(QStringLiteral("lblTransaction"));
    // Rich text makes the anchor that FormShow writes a clickable link; as plain text it would
    // show its markup and linkActivated would not fire.
    lblTransaction->setTextFormat(Qt::RichText);
    connect(lblTransaction, &QLabel::linkActivated, this, [this] { lblTransactionClick(); });
    btnArchive = new QPushButton(QStringLiteral("Start Archiving"), this);
    named(btnArchive, "btnArchive");
    connect(btnArchive, &QPushButton::clicked, this, [this] { btnArchiveClick(); });
    chkActive = new QCheckBox(QStringLiteral("Is Active"), this);
    named(chkActive, "chkActive");
    btnOK = new QPushButton(QStringLiteral("Save"), this);
    named(btnOK, "btnOK");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(btnCancel, "btnCancel");
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    named(btnHelp, "btnHelp");
    const auto label = [this, &named](const char* name, const char* text) {
        auto* l = new QLabel(QLatin1String(text), this);
        named(l, name);
        return l;
    };
    form->addRow(label("lblCode", "Code:"), edtCode);
    form->addRow(label("lblStart", "Start:"), datStart);
    form->addRow(label("lblFinish", "End:"), datFinish);
    auto* archive = new QHBoxLayout;
    archive->addWidget(lblTransaction);
    archive->addWidget(btnArchive);
    form->addRow(lblArchive, archive);
    form->addRow(chkActive);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    form->addRow(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    const auto help = [] { ::ShowHelpTopic(QStringLiteral("98")); };
    connect(btnHelp, &QPushButton::clicked, this, help);
    AddHelpKey(this, help);
    // Both save keys call the handler past the button, which is why btnOKClick tests the button's
    // enabled state itself.
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    // Enter: code, start, end, "Is Active", "Save".
    connect(edtCode, &QLineEdit::returnPressed, this, [this] { datStart->Editor()->setFocus(); });
    connect(datStart->Editor(), &QLineEdit::returnPressed, this, [this] { datFinish->Editor()->setFocus(); });
    connect(datFinish->Editor(), &QLineEdit::returnPressed, this, [this] { chkActive->setFocus(); });
    // Key preview lets FormKeyDown see Enter while the check box has the focus.
    SetKeyPreview(true);
    CreateForm();
}

TfrmEditPeriods::~TfrmEditPeriods() = default;

QString TfrmEditPeriods::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("FinancialYears")) : text;
}

void TfrmEditPeriods::FormCreate()
{
    if (Data)
        Data->TranslateForm(this, QStringLiteral("FinancialYears"));
    SetCaption(T(QStringLiteral("Financial Year Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    StoredStart = 0;
    StoredFinish = 0;
}

void TfrmEditPeriods::FormShow()
{
    datStart->OnChange = [this](TDBDateEdit*) { OnDateValueChanged(); };
    datFinish->OnChange = [this](TDBDateEdit*) { OnDateValueChanged(); };
    ArchivingStarted = false;
    Accepted = false;
    // Everything is opened explicitly because the card may still carry the disabled fields of an
    // archived year shown before.
    if (NewYear) {
        lblArchive->setVisible(false);
        lblTransaction->setVisible(false);
        btnArchive->setVisible(false);
        datStart->setEnabled(true);
        datFinish->setEnabled(true);
        chkActive->setEnabled(true);
        btnOK->setEnabled(true);
        FocusFirstField();
        return;
    }
    // Cleared first, so that a year without a stored row does not inherit the archive link of the
    // year shown before.
    FTransaction.clear();
    FTransactionId = 0;
    // A year added in the window and not stored yet has no row: it is not archived.
    for (const TFinancialYear& y : LoadYears(*Data->database))
        if (y.Id == PeriodId) {
            FTransaction = y.Transaction;
            FTransactionId = y.TransactionId;
        }
    const bool archived = FTransactionId > 0;
    lblArchive->setVisible(true);
    btnArchive->setVisible(!archived);
    btnArchive->setEnabled(!archived);
    lblTransaction->setVisible(archived);
    // The label reads markup, so the text is escaped: an "&" or "<" in it appears as typed and
    // cannot break the link.
    lblTransaction->setText(
        QStringLiteral("<a href=\"#\" style=\"color: blue\">%1</a>").arg(FTransaction.toHtmlEscaped()));
    // The owner may have disabled a date already, and the "and" keeps that: being archived can
    // only lock more. FormClose does not reset the two dates, so the owner sets their state before
    // each showing.
    datStart->setEnabled(datStart->isEnabled() && !archived);
    datFinish->setEnabled(datFinish->isEnabled() && !archived);
    chkActive->setEnabled(!archived);
    btnOK->setEnabled(!archived);
    // A year that ends before the first archived year begins keeps its active flag as it is. With
    // ArchivedMinStart at day 45000, a finish of 44999 locks the box and 45000 does not; a bound
    // of 0 skips the test.
    if (ArchivedMinStart > 0 && datFinish->Date() < ArchivedMinStart)
        chkActive->setEnabled(false);
    FocusFirstField();
}

// Tries start, end, "Is Active" and Cancel in that order, so an archived year ends up on Cancel.
// isVisibleTo asks about the field within the card, which works even while the card itself is not
// on the screen. A focused date is selected whole, so typing replaces it.
void TfrmEditPeriods::FocusFirstField()
{
    // The card is shown again for every year: what is typed goes to its first date, not to the
    // button that closed it the time before.
    for (QWidget* field :
         {static_cast<QWidget*>(datStart->Editor()), static_cast<QWidget*>(datFinish->Editor()),
          static_cast<QWidget*>(chkActive), static_cast<QWidget*>(btnCancel)})
        if (field->isEnabled() && field->isVisibleTo(this)) {
            field->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(field))
                edit->selectAll();
            return;
        }
}

void TfrmEditPeriods::FormClose(TCloseAction& action)
{
    (void)action;
    btnArchive->setEnabled(true);
    btnOK->setEnabled(true);
    btnCancel->setEnabled(true);
    // With the handlers gone, dates that the owner fills in for the next showing do not count as
    // edits and leave "Start Archiving" alone.
    datStart->OnChange = nullptr;
    datFinish->OnChange = nullptr;
    SetEnabled(true);
}

void TfrmEditPeriods::FormKeyDown(QKeyEvent* key, bool& handled)
{
    // Enter on "Is Active" moves on to "Save" (the edits move on by themselves).
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && chkActive->hasFocus()) {
        btnOK->setFocus();
        handled = true;
    }
}

// Typing the old date back does not enable the button again; that waits for the next showing.
void TfrmEditPeriods::OnDateValueChanged()
{
    // A year is archived only with the dates that are stored.
    btnArchive->setEnabled(false);
}

// Keeps the card open after a refusal. The focus goes to the end date whichever date was at fault.
void TfrmEditPeriods::Refuse(const QString& text)
{
    ShowInMessageWindow(text);
    Accepted = false;
    datFinish->Editor()->setFocus();
}

void TfrmEditPeriods::btnOKClick()
{
    if (!btnOK->isEnabled())
        return;
    const TDateTime start = datStart->Date();
    const TDateTime finish = datFinish->Date();
    // This check runs first because it needs only the typed dates and the latest archived finish;
    // the database is asked only about dates that pass.
    const QString refusal = CheckYearDates(start, finish, ArchivedMaxFinish);
    if (!refusal.isEmpty()) {
        Refuse(T(refusal));
        return;
    }
    // A new year has no stored range that could be shortened, so only an existing one is compared
    // with its transactions.
    if (!NewYear) {
        bool shortened = false;
        try {
            shortened = ShortensPastBatches(*Data->database, StoredStart, StoredFinish, start, finish);
        } catch (const Exception& e) {
            // The card closes without the year: nothing is kept that was not checked.
            LogProblem(e);
            ShowInMessageWindow(e.Message());
            Accepted = false;
            CloseDialog(*this, mrCancel);
            return;
        }
        if (shortened) {
            Refuse(T(QLatin1String(YearText::CannotShorten)));
            return;
        }
    }
    // Set before the close because the owner reads it once the card is gone from the screen.
    Accepted = true;
    CloseDialog(*this, mrOk);
}

void TfrmEditPeriods::btnCancelClick()
{
    Accepted = false;
    CloseDialog(*this, mrCancel);
}

void TfrmEditPeriods::lblTransactionClick()
{
    OpenYearArchiveLink(this, PeriodId, FTransaction, FTransactionId);
}

void TfrmEditPeriods::btnArchiveClick()
{
    if (!YearArchiveRunner()) {
        ShowInMessageWindow(T(QStringLiteral("Archiving of old years is not available yet")));
        return;
    }
    // The runner gets the card itself and so reaches PeriodId, ListWindow and the result fields.
    // The dates it finds are unedited, since an edit disables this button.
    YearArchiveRunner()(*this);
}
