/*
 * Shows the recurring-invoice contracts in a register grid and starts the work done on them:
 * editing, deleting and generating invoices. All reading goes through OpenRows, which remembers
 * the sort order in FOrder and sets the Edit and Delete buttons by whether rows came back;
 * ReadRows repeats it and returns to the focused contract. Each command checks Allowed() before it
 * changes anything and reads the rows again afterwards. Contract id 0 stands for no contract
 * throughout.
 */
#include "mailing/fContracts.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "mailing/fEditContract.h"
#include "mailing/fInvoiceGenerator.h"
#include "mailing/uContractDates.h"
#include "mailing/uContractSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The recurrence's words are the language table's originals in Estonian; the other tables give them
// in their own words ("Month", "Quarter", "Year" in the English one).
QString ContractRecurrenceText(int recurrence)
{
    // An empty or unknown value, such as the 0 that a null field converts to, gives an empty text
    // and so a blank cell.
    switch (recurrence) {
    case 1:
        return QStringLiteral("Kuu");
    case 2:
        return QStringLiteral("Kvartal");
    case 3:
        return QStringLiteral("Aasta");
    default:
        return QString();
    }
}

QString ContractTurnAroundText(int turnAround)
{
    switch (turnAround) {
    case 1:
        return QStringLiteral("Previous period");
    case 2:
        return QStringLiteral("Next period");
    case 3:
        return QStringLiteral("Current period");
    default:
        return QString();
    }
}

QString ContractEConditionText(int condition)
{
    // Here 0 is a real value, so a null field, which converts to 0, also reads "No usage".
    switch (condition) {
    case 0:
        return QStringLiteral("No usage");
    case 1:
        return QStringLiteral("Limited");
    case 2:
        return QStringLiteral("Full");
    default:
        return QString();
    }
}

TfrmContracts::TfrmContracts(QWidget* owner)
    : TfrmRegisterBase(owner,
                       {QStringLiteral("frmContracts"), QStringLiteral("Recurring Invoices"),
                        QStringLiteral("Contracts"), QStringLiteral("grid_contracts.ini"),
                        QStringLiteral("forms2.ini"), QStringLiteral("201401251010"), QString(), QString()})
{
    setMinimumSize(400, 300);
    // The list's bar is New, Edit, Delete and Help.
    btnExcel->hide();
    // Without Data the query has no database; OpenRows then leaves it closed, and FocusedId
    // answers 0.
    queContracts = new TQuery(Data ? Data->database : nullptr, this);
    queContracts->setObjectName(QStringLiteral("queContracts"));
    Source->SetDataSet(queContracts);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(T(QStringLiteral("Generate invoices up to:")), this));
    edtUpTo = new QLineEdit(this);
    edtUpTo->setObjectName(QStringLiteral("edtUpTo"));
    bottom->addWidget(edtUpTo);
    btnPreview = new QPushButton(T(QStringLiteral("Preview")), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    bottom->addWidget(btnPreview);
    bottom->addStretch();
    if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
        main->addLayout(bottom);
    // One card serves both New and Edit; btnEditOrNewClick loads it anew before each showing.
    Card = new TfrmEditContract(this);

    connect(btnPreview, &QPushButton::clicked, this, [this] { btnGeneratePreviewClick(); });
    // Enter in the date field only moves the focus to Preview; the generator needs a press of the
    // button itself.
    connect(edtUpTo, &QLineEdit::returnPressed, btnPreview, qOverload<>(&QWidget::setFocus));
    // Enter on a row works as Edit. OpenRows disables btnEdit when the list is empty, so the key
    // is then left unhandled.
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && btnEdit->isEnabled()) {
            handled = true;
            btnEditClick();
        }
    };
    // Sorting only by the next invoice, the customer, the dates and the comments.
    Grid->OnSort = [this](TGridColumn* column, bool descending) {
        static const QStringList sortable{QStringLiteral("NEXTISSUEDATE"), QStringLiteral("PARTNERNAME"),
                                          QStringLiteral("STARTDATE"),     QStringLiteral("ENDDATE"),
                                          QStringLiteral("COMMENT1"),      QStringLiteral("COMMENT2")};
        const QString field = column->FieldName().toUpper();
        if (!sortable.contains(field))
            return;
        // The id is taken before OpenRows closes the query, since the focused row is lost with it.
        const int id = FocusedId();
        // PARTNERNAME is an alias from the joined table and sorts by its real column, the others
        // by the contract's own. COMMENT1 descending becomes "K.COMMENT1 DESC, K.ID"; the closing
        // K.ID gives rows with equal values a fixed order.
        const QString key = field == QLatin1String("PARTNERNAME") ? QStringLiteral("C.Company")
                                                                  : QStringLiteral("K.") + field;
        OpenRows(key + (descending ? QStringLiteral(" DESC") : QString()) + QStringLiteral(", K.ID"));
        Locate(id);
    };
    // Stands last, when the query, the buttons and the card exist. It also has to be called from
    // this constructor: a virtual call made while the base class is being constructed would not
    // reach this class's FormCreate.
    CreateForm();
}

void TfrmContracts::FormCreate()
{
    const struct {
        const char* Name;
        const char* Field;
        const char* Caption;
    } columns[] = {{"colNextIssueDate", "NEXTISSUEDATE", "Next Invoice"},
                   {"colPartnerName", "PARTNERNAME", "Customer "},
                   {"colTotalSum", "TOTALSUM", "Total Sum"},
                   {"colRecurrence", "RECURRENCE", "Recurrence"},
                   {"colTurnAround", "TURNAROUND", "Invoice for"},
                   {"colPaymentDay", "PAYMENTDAY", "Payment Day"},
                   {"colECondition", "ECONDITION1", "Usage in e-invoice"},
                   {"colReferenceNo", "REFERENCENO", "Reference No."},
                   {"colContractNr", "CONTRACTNR", "Document No."},
                   {"colStartDate", "STARTDATE", "Start Date"},
                   {"colEndDate", "ENDDATE", "End Date"},
                   {"colDivision", "DIVISIONCODE", "Department"},
                   {"colProject", "PROJECTCODE", "Project"},
                   {"colComment1", "COMMENT1", "Comment 1"},
                   {"colComment2", "COMMENT2", "Comment 2"}};
    for (const auto& c : columns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
    Grid->ColumnByName(QStringLiteral("colTotalSum"))->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    // Builds a display handler from one of the code-to-text functions. The handler copies the
    // function pointer, so it stays valid after this helper is gone. A RECURRENCE of 2 becomes
    // "Kvartal" and is then put through T for the user's language; the stored number is untouched.
    const auto text = [this](QString (*of)(int)) {
        return [this, of](TGridColumn* column, int row, QString& shown) {
            shown = T(of(Grid->RowValue(row, column->FieldName()).toInt()));
        };
    };
    Grid->ColumnByName(QStringLiteral("colRecurrence"))->OnGetDisplayText = text(&ContractRecurrenceText);
    Grid->ColumnByName(QStringLiteral("colTurnAround"))->OnGetDisplayText = text(&ContractTurnAroundText);
    Grid->ColumnByName(QStringLiteral("colECondition"))->OnGetDisplayText = text(&ContractEConditionText);
    for (const char* date : {"colNextIssueDate", "colStartDate", "colEndDate"})
        Grid->ColumnByName(QLatin1String(date))->OnGetDisplayText = [this](TGridColumn* column, int row,
                                                                           QString& shown) {
            // A date that ContractDateSet does not accept as set is shown as a blank cell instead
            // of a formatted date.
            const TDateTime d = ContractStoredDate(Grid->RowValue(row, column->FieldName()));
            shown = ContractDateSet(d) ? DateToStr(d) : QString();
        };
    Grid->ColumnByName(QStringLiteral("colReferenceNo"))->OnGetDisplayText = [this](TGridColumn* column,
                                                                                    int row, QString& shown) {
        // The customer's record holds the reference base without its check digit, which is added
        // for display only. A blank base stays blank, so no digit is made from nothing.
        const QString base = Grid->RowValue(row, column->FieldName()).toString().trimmed();
        shown = base.isEmpty() ? QString() : TData::AddReferenceCheckDigit(base);
    };
    // The footer counts the contracts under "Document No.".
    TGridSummary count;
    count.Kind = TSummaryKind::skCount;
    count.ColumnName = QStringLiteral("colContractNr");
    Grid->AddSummary(count);
    Grid->SetFooterVisible(true);
    TfrmRegisterBase::FormCreate();
    ReadRows();
}

void TfrmContracts::FormShow()
{
    // Each showing starts again from today's date, so a date typed earlier is not kept.
    edtUpTo->setText(DateToStr(Date()));
    ReadRows();
}

void TfrmContracts::OpenRows(const QString& order)
{
    // Kept even when the query cannot be opened, so the next ReadRows uses the same order.
    FOrder = order;
    queContracts->Close();
    if (!Data || !Data->database)
        return;
    // Left joins keep a contract in the list when its customer, department or project is not
    // found; those cells are then empty. The order is put into the statement as it stands, so it
    // must be a complete ORDER BY expression; OnSort builds it only from its own list of fields.
    queContracts->SetSQL(
        QStringLiteral(
            "select K.*, C.Company as PARTNERNAME, C.REFERENCENR as REFERENCENO, D.CODE as "
            "DIVISIONCODE, P.CODE as PROJECTCODE from CONTRACTS K left join CONTACTS C on "
            "C.AutoInc = K.PartnerID left join DIVISIONS D on D.ID = K.DivisionID left join PROJECTS P "
            "on P.ID = K.ProjectID order by ") +
        (order.isEmpty() ? QStringLiteral("K.ID") : order));
    queContracts->Open();
    const bool any = queContracts->RecordCount() > 0;
    btnEdit->setEnabled(any);
    btnDel->setEnabled(any);
    Grid->RecalcSummaries();
}

void TfrmContracts::ReadRows()
{
    // Read before OpenRows closes the query. If the contract has gone, or none was focused, the
    // first row takes the focus.
    const int focused = FocusedId();
    OpenRows(FOrder);
    if (!Locate(focused))
        queContracts->First();
}

int TfrmContracts::FocusedId() const
{
    if (!queContracts->Active() || queContracts->IsEmpty())
        return 0;
    return queContracts->FieldByName(QStringLiteral("ID"))->AsInteger();
}

bool TfrmContracts::Locate(int contractId)
{
    return contractId != 0 && queContracts->Active() &&
           queContracts->Locate(QStringLiteral("ID"), contractId);
}

bool TfrmContracts::Allowed()
{
    // Only the value "-" refuses, and the refusal is shown here, so callers simply return. With no
    // login window there is no right to look up and the answer is yes.
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("INVOICESE")) == QLatin1String("-")) {
        ShowInMessageWindow(Data->TranslateText(
            QStringLiteral("You don't have the permission to edit documents"), QStringLiteral("Data")));
        return false;
    }
    return true;
}

void TfrmContracts::btnEditOrNewClick(bool edit)
{
    if (!Allowed())
        return;
    if (edit) {
        if (!Card->EditContract(FocusedId())) {
            ReadRows(); // deleted on another workstation meanwhile
            return;
        }
    } else {
        Card->NewContract();
    }
    Card->ShowModal();
    // Read after the card has closed, so that a contract added there can be found. If it is 0,
    // Locate does nothing and the row chosen by ReadRows stays.
    const int id = Card->Contract.Id;
    ReadRows();
    Locate(id);
}

void TfrmContracts::btnDelClick()
{
    const int id = FocusedId();
    if (id == 0 || !Allowed())
        return;
    // Only the answer 1, for the first button, goes on to delete; any other leaves the contract
    // alone.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected recurring invoice?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    // The id was taken before the question, so the deletion concerns the contract that was focused
    // then. An error is shown and turned into false, which tells DeleteKeepingRow that nothing was
    // removed.
    DeleteKeepingRow([id] {
        const THourglass hourglass;
        try {
            DeleteContract(*Data->database, id);
        } catch (const Exception& e) {
            ShowInMessageWindow(e.Message());
            return false;
        }
        return true;
    });
    ReadRows();
}

void TfrmContracts::btnGeneratePreviewClick()
{
    TDateTime upTo = 0;
    // Text that is not a date, an empty field included, stops here before the right is checked.
    if (!TryStrToDate(edtUpTo->text().trimmed(), upTo)) {
        ShowInMessageWindow(T(QStringLiteral("Please select the date")));
        return;
    }
    if (!Allowed())
        return;
    // The generator lives only for this call, and the rows are read again however it was closed.
    TfrmInvoiceGenerator generator(nullptr, upTo);
    generator.ShowModal();
    ReadRows();
}
