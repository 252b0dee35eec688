/*
 * Previews the contracts due up to a date and creates invoices from the list once the user
 * confirms. DoQuePreview reads the contracts into Rows and copies them to an in-memory table that
 * feeds the grid. Rows is what the footer and the generation work from; the table only displays
 * it, and SetSelected keeps the ticks of both in step. FFilling marks changes made by code, so
 * that the grid's change event does not take them for the user's. FRunning keeps a second run from
 * starting while the first one still handles window events.
 */
#include "mailing/fInvoiceGenerator.h"

#include "app/fDialog.h"
#include "app/fProgress.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "mailing/fContractLayouts.h"
#include "mailing/fContracts.h"
#include "mailing/fMailingButtons.h"
#include "platform/rtl/uFormat.h"
#include "platform/db/uMemTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScopedValueRollback>
#include <QVBoxLayout>

// Order matters here: the table's fields come before the grid columns bound to them, the saved
// layout is applied once the columns exist, and the rows are read last, when the footer labels and
// the button they update are in place.
TfrmInvoiceGenerator::TfrmInvoiceGenerator(QWidget* owner, TDateTime upTo)
    : TForm(owner, QStringLiteral("frmInvoiceGenerator")), FUpTo(upTo)
{
    SetCaption(T(QStringLiteral("Invoice Generation")));
    setMinimumSize(400, 300);
    tblPreview = new TMemTable(QStringLiteral("INVOICEGENERATOR"), this);
    tblPreview->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    tblPreview->AddFieldDef(QStringLiteral("SELECTED"), ftString, 1);
    for (const char* date : {"NEXTISSUEDATE", "NEXTPAYMENTDATE"})
        tblPreview->AddFieldDef(QLatin1String(date), ftDate);
    tblPreview->AddFieldDef(QStringLiteral("CUSTOMER"), ftString, 100);
    tblPreview->AddFieldDef(QStringLiteral("TOTALSUM"), ftFloat);
    for (const char* text : {"RECURRENCE", "TURNAROUND", "CONTRACTNR"})
        tblPreview->AddFieldDef(QLatin1String(text), ftString, 60);
    grdPreview = new TDBGrid(this, QStringLiteral("grdPreview"));
    grdPreview->SetDataSource(new TDataSource(tblPreview, this));
    // A grid row's number serves as the index into Rows, so the rows must stay in the order in
    // which they were read.
    grdPreview->SetSortingAllowed(false);
    grdPreview->SetIncSearch(false);
    const QStringList names = ColumnNames();
    const char* const fields[] = {"SELECTED", "NEXTISSUEDATE", "NEXTPAYMENTDATE", "CUSTOMER",
                                  "TOTALSUM", "RECURRENCE",    "TURNAROUND",      "CONTRACTNR"};
    const char* const captions[] = {"Selected",  "Invoice Date", "Payment Date", "Customer",
                                    "Total Sum", "Recurrence",   "Invoice for",  "Document No."};
    // Names, fields and captions are parallel lists: a new column needs an entry at the same
    // position in each of the three.
    for (int c = 0; c < names.size(); ++c) {
        TGridColumn* column = grdPreview->AddColumn(names[c], QLatin1String(fields[c]),
                                                    T(QLatin1String(captions[c])), c == 0 ? 60 : 110);
        // Only the tick in column 0 can be edited.
        column->SetReadOnly(c != 0);
    }
    // The tick is the row's own check box cell; a click on it chooses whether the contract is invoiced.
    TGridColumn* selected = grdPreview->ColumnByName(names[0]);
    selected->SetKind(TColumnKind::ckCheck);
    selected->ValueChecked = QStringLiteral("X");
    selected->ValueUnchecked = QStringLiteral("-");
    // The tick is posted at the click, without waiting for the user to leave the row.
    selected->SetImmediatePost(true);
    // Passes the user's tick on to Rows; ticks written by DoQuePreview or SetSelected are skipped
    // through FFilling.
    selected->OnChange = [this](TGridColumn* c) {
        if (!FFilling)
            SetSelected(grdPreview->FocusedRow(), c->Field()->AsString() == QLatin1String("X"));
    };
    // Two decimals with thousands separators, the same format as the footer's total.
    grdPreview->ColumnByName(names[4])->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    lblCount = new QLabel(this);
    lblTotal = new QLabel(this);
    btnApprove = new QPushButton(T(QStringLiteral("Create Invoices")), this);
    btnCancel = new QPushButton(T(QStringLiteral("Cancel")), this);
    btnHelp = new QPushButton(T(QStringLiteral("Help")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto* footer = new QHBoxLayout;
    footer->addWidget(lblCount);
    footer->addWidget(lblTotal);
    footer->addStretch();
    footer->addWidget(btnApprove);
    footer->addWidget(btnCancel);
    footer->addWidget(btnHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(grdPreview, 1);
    main->addLayout(footer);
    connect(btnApprove, &QPushButton::clicked, this, [this] { btnApproveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Close(); });
    AddMailingHelp(this, btnHelp, QStringLiteral("0"));
    // The shortcuts do not pass through the button, so they check for themselves that it is
    // enabled; with an empty preview they do nothing.
    const auto approve = [this] {
        if (btnApprove->isEnabled())
            btnApproveClick();
    };
    AddWindowKey(this, "actApprove", QKeySequence(Qt::CTRL | Qt::Key_S), approve);
    AddWindowKey(this, "actApproveF10", QKeySequence(Qt::Key_F10), approve);
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { Close(); });
    KeepContractWindowPlacement(*this);
    // The saved layout is not applied when development.txt lies in the program folder, so the
    // designed columns show there. FormClose does not look at that file and saves the layout all
    // the same.
    const QString layout = ContractLayoutPath(QStringLiteral("grid_invoicegen.ini"));
    if (!layout.isEmpty() && !QFileInfo::exists((frmMain ? frmMain->ProgramFolder : QString()) +
                                                QStringLiteral("development.txt")))
        grdPreview->RestoreLayout(layout); // a missing or unreadable layout keeps the designed one
    DoQuePreview();
}

// The order is relied on by position: the constructor takes entry 0 as the tick column and entry 4
// as the total, and matches the rest with its field and caption lists.
QStringList TfrmInvoiceGenerator::ColumnNames()
{
    return {QStringLiteral("colSelected"),        QStringLiteral("colNextIssueDate"),
            QStringLiteral("colNextPaymentDate"), QStringLiteral("colCustomer"),
            QStringLiteral("colTotalSum"),        QStringLiteral("colRecurrence"),
            QStringLiteral("colTurnAround"),      QStringLiteral("colContractNr")};
}

void TfrmInvoiceGenerator::FormClose(TCloseAction& action)
{
    (void)action;
    const QString layout = ContractLayoutPath(QStringLiteral("grid_invoicegen.ini"));
    if (layout.isEmpty())
        return;
    try {
        grdPreview->SaveLayout(layout);
    } catch (const Exception& e) {
        // The window still closes; the next one shows the designed layout.
        ShowInMessageWindow(e.Message());
    }
}

QString TfrmInvoiceGenerator::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Contracts")) : text;
}

// Reads the preview again from the database, which drops ticks changed since the last reading.
// Without a database the list is empty and the grid shows no rows.
void TfrmInvoiceGenerator::DoQuePreview()
{
    const THourglass hourglass;
    Rows =
        Data && Data->database ? ReadGeneratorPreview(*Data->database, FUpTo) : std::vector<TGeneratorRow>{};
    // Set back when the method is left, also by an exception, so the user's clicks count again
    // afterwards.
    const QScopedValueRollback<bool> filling(FFilling, true);
    if (tblPreview->Active())
        tblPreview->Close();
    tblPreview->CreateTable(true);
    tblPreview->Open();
    grdPreview->BeginUpdate();
    for (const TGeneratorRow& r : Rows) {
        // Records are appended in the order of Rows, so Rows[n] is record n + 1; SetSelected
        // relies on this.
        tblPreview->Append();
        const auto put = [this](const char* field, const QVariant& value) {
            tblPreview->FieldByName(QLatin1String(field))->SetAsVariant(value);
        };
        put("SELECTED", r.WillInvoice ? QStringLiteral("X") : QStringLiteral("-"));
        // A date of zero stays unset in the record, leaving the field null instead of holding day
        // zero.
        if (r.NextIssueDate > 0)
            tblPreview->FieldByName(QStringLiteral("NEXTISSUEDATE"))->SetAsDateTime(r.NextIssueDate);
        if (r.NextPaymentDate > 0)
            tblPreview->FieldByName(QStringLiteral("NEXTPAYMENTDATE"))->SetAsDateTime(r.NextPaymentDate);
        put("CUSTOMER", r.Customer);
        put("TOTALSUM", r.TotalSum);
        put("RECURRENCE", T(ContractRecurrenceText(r.Recurrence)));
        put("TURNAROUND", T(ContractTurnAroundText(r.TurnAround)));
        put("CONTRACTNR", r.ContractNr);
        tblPreview->Post();
    }
    tblPreview->First();
    grdPreview->EndUpdate();
    // Depends on there being rows, not on how many are ticked.
    btnApprove->setEnabled(!Rows.empty());
    ShowFooter();
}

// Row is the zero-based index into Rows; one outside the list, such as the row of an empty grid,
// is ignored.
void TfrmInvoiceGenerator::SetSelected(int row, bool selected)
{
    if (row < 0 || row >= int(Rows.size()))
        return;
    Rows[row].WillInvoice = selected;
    // The row's tick as chosen, also when chosen by code.
    if (!FFilling && tblPreview->Active() && row < tblPreview->RecordCount()) {
        // Keeps the writes below from coming back here through the tick column's change event.
        const QScopedValueRollback<bool> filling(FFilling, true);
        // A click may leave the record in edit state, so it is posted before moving to another
        // record.
        if (tblPreview->State() == dsEdit)
            tblPreview->Post();
        // Record numbers start at 1: row 2 of Rows is record 3.
        tblPreview->SetRecNo(row + 1);
        TField* tick = tblPreview->FieldByName(QStringLiteral("SELECTED"));
        // After a click the record already has the new tick and is not written again; a choice
        // made by code finds the old one and is posted.
        if ((tick->AsString() == QLatin1String("X")) != selected) {
            tblPreview->Edit();
            tick->SetAsString(selected ? QStringLiteral("X") : QStringLiteral("-"));
            tblPreview->Post();
        }
    }
    ShowFooter();
}

void TfrmInvoiceGenerator::ShowFooter()
{
    // Counted from Rows, not from the table, so a caller must change Rows before calling this.
    const TGeneratorFooter f = GeneratorFooter(Rows);
    lblCount->setText(FormatFloat(QStringLiteral("#####"), f.Count));
    lblTotal->setText(FormatFloat(QStringLiteral(",0.00;-,0.00"), f.Total));
}

void TfrmInvoiceGenerator::btnApproveClick()
{
    // Window events are handled during a run, so this can be entered again before it ends. Rows is
    // filled only when Data and its database exist, which the code below counts on when it uses
    // them.
    if (FRunning || Rows.empty())
        return;
    // Answer 1 is the first button, "Yes"; with another answer the window stays open and nothing
    // is created.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Would you like to create invoices based on the list?")), 0,
                   {T(QStringLiteral("Yes")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    FRunning = true;
    {
        // The hourglass and the progress window last until the end of this block, so both are gone
        // before the result message appears.
        const THourglass hourglass;
        setEnabled(false);
        // On top of the generator, a bar of one step per contract of the preview.
        TfrmProgress progress(this);
        progress.setEnabled(true); // a window of its own: the generator's disabling is not its
        progress.SetCaption(QString());
        progress.SetText(T(QStringLiteral("Generating invoices, please wait...")));
        progress.SetMax(int(Rows.size()));
        progress.SetPosition(0);
        progress.Show();
        QCoreApplication::processEvents();
        TGeneratorContext context;
        context.Country = Localization ? Localization->CountryCode() : QString();
        context.EuroDate = Localization ? Localization->EuroDate : 0;
        context.BaseCurrencyOf = [](TDateTime day) { return Data->GetBaseCurrencyId(day); };
        context.Translate = [this](const QString& t) { return T(t); };
        context.DateText = [](TDateTime day) { return DateToStr(day); };
        // Handling events after each step lets the bar repaint while the generation occupies this
        // thread. The callback holds a reference to progress, so it may be used only inside this
        // block.
        context.Progress = [&progress](int row) {
            progress.SetPosition(row);
            QCoreApplication::processEvents();
        };
        // The whole list is passed, unticked rows included; WillInvoice in each row carries the
        // user's choice.
        LastRun = GenerateInvoices(*Data->database, Rows, context);
        setEnabled(true);
    }
    FRunning = false;
    ShowInMessageWindow(LastRun.Message);
    // The window closes whatever the message says; LastRun keeps the outcome in the form.
    Close();
}
