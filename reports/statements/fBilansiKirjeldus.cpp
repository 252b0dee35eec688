/*
 * Builds the windows that list the lines of one statement layout and edit a single line, for the
 * balance sheet, the income statement or the cash flow, with the report id steering captions,
 * texts and help. The list reads REPORTDESCS into a grid and turns the focused row into a
 * TStatementLine, which goes by value into a modal editor. The editor fills its boxes from that
 * line, and on Save hands a changed copy to SaveStatementLine, whose result decides which messages
 * appear and whether the window closes. Once it has closed, the list looks at the editor's Saved
 * flag, rereads the table and focuses the saved line. Choice boxes and grid columns share the same
 * text lists, so a text's position in its list stands for the stored number.
 */
#include "reports/statements/fBilansiKirjeldus.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "reports/statements/uCashFlow.h"
#include "app/uMainRoutines.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Looks a text up in the section of its report: the cash flow has its own, while the balance sheet
// and the income statement share BalanceDescription. Without Data the text comes back as it was
// given.
QString TranslateDescription(const QString& text, int reportId = slBalanceSheet)
{
    const QString section =
        reportId == slCashFlow ? QStringLiteral("CashFlowDescription") : QStringLiteral("BalanceDescription");
    return Data ? Data->TranslateText(text, section) : text;
}

// The position plus one is the stored TYPEID, so the order must not change: for a balance sheet, 2
// reads "Account Balance", for an income statement "Account Turnover".
QStringList TypeTexts(int reportId)
{
    return {QStringLiteral("Empty"),
            reportId == slIncomeStatement ? QStringLiteral("Account Turnover")
                                          : QStringLiteral("Account Balance"),
            QStringLiteral("Formula")};
}
// Stored conditions count from 1, so 1 is "Always" and 5 is "Never". The texts stay untranslated
// here, because these lists are built at program start; their users translate them when a window
// is created.
const QStringList ConditionTexts = {QStringLiteral("Always"), QStringLiteral("If not zero"),
                                    QStringLiteral("If greater than zero"),
                                    QStringLiteral("If less than zero"), QStringLiteral("Never")};
// Styles count from 0, unlike types and conditions: 0 is "Normal" and 3 is "Bold Italic".
const QStringList StyleTexts = {QStringLiteral("Normal"), QStringLiteral("Italic"), QStringLiteral("Bold"),
                                QStringLiteral("Bold Italic")};

// Items keep the order of the given list, since callers turn the index of the box into the stored
// value. Sorting the box would save wrong numbers.
QComboBox* Choice(QWidget* parent, const QString& name, const QStringList& items, int reportId)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const QString& item : items)
        box->addItem(TranslateDescription(item, reportId));
    return box;
}

} // namespace

// ---- The line editor -----------------------------------------------------------------------------

TfrmBilansikirjeldus_detail::TfrmBilansikirjeldus_detail(QWidget* owner, TDatabase& db,
                                                         const TStatementLine& line, bool adding)
    : TForm(owner, QStringLiteral("frmBilansikirjeldus_detail")), Line(line), FDb(db)
{
    // The cash-flow line editor works as the balance sheet's.
    which = line.ReportId == slIncomeStatement ? QStringLiteral("k") : QStringLiteral("b");
    // FormShow reads this to apply its locks to existing lines only; a line being added keeps its
    // type box and formula box open.
    action = adding ? QStringLiteral("add") : QStringLiteral("edit");
    SetCaption(Translate(line.ReportId == slCashFlow   ? QStringLiteral("Cash Flow Description detail")
                         : which == QLatin1String("b") ? QStringLiteral("Balance Sheet Form Detail")
                                                       : QStringLiteral("Income Statement Form Detail")));
    auto* form = new QFormLayout;
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(8);
    // Codes stand in formulas and texts of their own: an apostrophe becomes a blank.
    connect(edtCode, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.contains(QLatin1Char('\''))) {
            // setText moves the cursor to the end, so its position is taken first and put back
            // afterwards. One character replaces one character, so the position still fits.
            // setText does not emit textEdited, so the handler does not call itself.
            const int cursor = edtCode->cursorPosition();
            edtCode->setText(QString(text).replace(QLatin1Char('\''), QLatin1Char(' ')));
            edtCode->setCursorPosition(cursor);
        }
    });
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    edtDescription->setMaxLength(250);
    // The box has a different object name per kind of statement, though the edtType member is the
    // same; a lookup by object name has to allow for both.
    edtType = Choice(this,
                     which == QLatin1String("b") ? QStringLiteral("edtBalanceType")
                                                 : QStringLiteral("edtProfitType"),
                     TypeTexts(line.ReportId), line.ReportId);
    edtCondition = Choice(this, QStringLiteral("edtCondition"), ConditionTexts, line.ReportId);
    edtFormula = new QLineEdit(this);
    edtFormula->setObjectName(QStringLiteral("edtFormula"));
    edtFormula->setMaxLength(250);
    edtStyle = Choice(this, QStringLiteral("edtStyle"), StyleTexts, line.ReportId);
    form->addRow(Translate(QStringLiteral("Code:")), edtCode);
    form->addRow(Translate(QStringLiteral("Description:")), edtDescription);
    form->addRow(Translate(QStringLiteral("Type:")), edtType);
    form->addRow(Translate(QStringLiteral("Condition:")), edtCondition);
    form->addRow(Translate(QStringLiteral("Formula:")), edtFormula);
    form->addRow(Translate(QStringLiteral("Font Style:")), edtStyle);
    btnSave = new QPushButton(Translate(QStringLiteral("Save")), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(Translate(QStringLiteral("Help")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    const auto help = [this] { ::ShowHelpTopic(HelpTopic()); };
    connect(btnHelp, &QPushButton::clicked, this, help);
    AddHelpKey(this, help);
    // The shortcuts bypass the button, so they check its enabled state themselves. With btnSave
    // disabled, Ctrl+S and F10 do nothing, just as a click would.
    const auto save = [this] {
        if (btnSave->isEnabled())
            btnSaveClick();
    };
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), save);
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), save);
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    // editingFinished comes on Enter or when the box loses focus, so the user hears of a bad
    // formula before saving. The result is not used here and the focus is not held back.
    connect(edtFormula, &QLineEdit::editingFinished, this, [this] { edtFormulaExit(); });
    // activated comes only from a choice the user makes. Setting the index in code, as done
    // further down, therefore does not run edtTypeChange and cannot clear the formula of the line
    // being loaded.
    connect(edtType, &QComboBox::activated, this, [this] { edtTypeChange(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    edtCode->setText(line.Nr);
    edtDescription->setText(line.Description);
    // Types are stored from 1 and the box counts from 0: TypeId 3 selects index 2, "Formula". A
    // number out of range shows the nearest choice, so 0 shows as "Empty", and a save then writes
    // the shown value.
    edtType->setCurrentIndex(std::clamp(line.TypeId, 1, 3) - 1);
    edtCondition->setCurrentIndex(std::clamp(line.Condition, 1, 5) - 1);
    edtFormula->setText(line.Formula);
    // Styles already count from 0, so there is no shift here, only the limit to the four choices.
    edtStyle->setCurrentIndex(std::clamp(line.Style, 0, 3));
    CreateForm();
    // Called directly so that the locks are in place as soon as the editor exists, also for a
    // RunEditor that works on it without showing it. The boxes must be filled before this, because
    // FormShow may clear the formula.
    FormShow();
}

QString TfrmBilansikirjeldus_detail::HelpTopic() const
{
    return Line.ReportId == slCashFlow ? QStringLiteral("810081") : QStringLiteral("45");
}

QString TfrmBilansikirjeldus_detail::Translate(const QString& text) const
{
    return TranslateDescription(text, Line.ReportId);
}

// Sets which boxes may be edited, judging by the line as it was handed over and not by what has
// been typed since. It asks the database about ties and formula use, and may run more than once,
// as the constructor calls it too.
void TfrmBilansikirjeldus_detail::FormShow()
{
    const bool balance = which == QLatin1String("b");
    // An account line with accounts tied keeps its type; a code used in a formula keeps its code.
    edtType->setEnabled(!(action == QLatin1String("edit") && LineTypeLocked(FDb, Line)));
    // A line without a code cannot be named in a formula, so the lookup is skipped and the box
    // stays open. Otherwise one formula using the code is enough to lock it, since a new code
    // would leave that formula pointing at nothing.
    edtCode->setEnabled(Line.Nr.isEmpty() || LinesUsingCode(FDb, Line.ReportId, Line.Nr).isEmpty());
    // Only the balance sheet and cash flow editor ties the formula to the type. In the income
    // statement editor the box stays open whatever the type.
    if (balance && action == QLatin1String("edit") && Line.TypeId != ltFormula) {
        edtFormula->clear();
        edtFormula->setEnabled(false);
    }
}

// Keeps the formula box in step with a newly chosen type in the "b" editor. Leaving "Formula"
// discards the typed formula at once, and choosing it again opens an empty box.
void TfrmBilansikirjeldus_detail::edtTypeChange()
{
    if (which != QLatin1String("b"))
        return;
    const bool formula = edtType->currentIndex() + 1 == ltFormula;
    edtFormula->setEnabled(formula);
    if (!formula)
        edtFormula->clear();
}

// Turns each problem of a check into one message, in the order found; a valid formula gives an
// empty list. An unknown code 120 in a balance sheet gives, before translation, "Rida 120 not
// found. Incorrect formula."
QStringList TfrmBilansikirjeldus_detail::FormulaMessages(const TFormulaCheck& check) const
{
    QStringList messages;
    for (const TFormulaProblem& p : check.Problems)
        if (p.Kind == TFormulaProblem::NotFound)
            messages << Translate(QStringLiteral("Rida")) + QLatin1Char(' ') + p.Code + QLatin1Char(' ') +
                            Translate(Line.ReportId == slCashFlow
                                          ? QStringLiteral("ei leitud. Valem ei sobi.")
                                          : QStringLiteral("not found. Incorrect formula."));
        else if (p.Kind == TFormulaProblem::BadOperator)
            messages << Translate(QStringLiteral("Incorrect arithmetical shift found in the formula"));
        else
            messages << Translate(QStringLiteral("Incorrect formula."));
    return messages;
}

// Reads the lines again at each call, so codes added since the editor opened count as known. Each
// message is shown separately here, while btnSaveClick joins those from its own check into one.
bool TfrmBilansikirjeldus_detail::edtFormulaExit()
{
    QStringList codes;
    for (const TStatementLine& l : ReadStatementLines(FDb, Line.ReportId))
        codes << l.Nr;
    const TFormulaCheck check = CheckLayoutFormula(edtFormula->text(), codes);
    for (const QString& m : FormulaMessages(check))
        ShowInMessageWindow(m);
    return check.Valid;
}

void TfrmBilansikirjeldus_detail::btnSaveClick()
{
    // Starts from a copy so that Id and ReportId, which have no box, are carried along, and so
    // that Line stays as it was if the save is refused.
    TStatementLine line = Line;
    line.Nr = edtCode->text();
    line.Description = edtDescription->text();
    // Undoes the shift made when the boxes were filled: index 2 is saved as type 3. The style
    // below is taken without a shift.
    line.TypeId = edtType->currentIndex() + 1;
    line.Condition = edtCondition->currentIndex() + 1;
    line.Formula = edtFormula->text();
    line.Style = edtStyle->currentIndex();
    // The enabled state of the formula box is passed along as well, so the locks set by FormShow
    // and edtTypeChange have a say in the save and not just in the display.
    const TLineSaveResult r = SaveStatementLine(FDb, line, edtFormula->isEnabled());
    // Every problem of the save at once; nothing is written unless all checks pass.
    QStringList messages;
    if (r.CodeTaken)
        messages << Translate(QStringLiteral("This code already exists. Please enter some other code"));
    messages << FormulaMessages(r.Formula);
    if (r.NoCode)
        messages << Translate(QStringLiteral("Please enter the code"));
    if (!messages.isEmpty())
        ShowInMessageWindow(messages.join(QLatin1Char('\n')));
    // A refused save leaves the editor open with everything the user typed, ready to be corrected
    // and saved again.
    if (!r.Saved)
        return;
    // The id comes from the result, because a new line had none before the save. The list needs it
    // to focus the line.
    line.Id = r.Id;
    if (!edtFormula->isEnabled())
        line.Formula.clear();
    // Line and Saved must be set before Close, since the list reads them as soon as the modal run
    // returns.
    Line = line;
    Saved = true;
    FClosing = true;
    Close();
}

void TfrmBilansikirjeldus_detail::btnCancelClick()
{
    // Without this flag FormCloseQuery refuses the Close that follows. Saved stays false, so the
    // list does not reread its lines.
    FClosing = true;
    Close();
}

void TfrmBilansikirjeldus_detail::FormCloseQuery(bool& canClose)
{
    // Only Save and Cancel close the editor.
    canClose = FClosing;
}

// ---- The list ------------------------------------------------------------------------------------

TfrmBilansiKirjeldus::TfrmBilansiKirjeldus(QWidget* owner, TDatabase& db, int reportId)
    : TForm(owner, reportId == slCashFlow       ? QStringLiteral("frmCashFlowDescription")
                   : reportId == slBalanceSheet ? QStringLiteral("frmBilansiKirjeldus")
                                                : QStringLiteral("frmKasumiaruandeKirjeldus")),
      ReportId(reportId), FDb(db)
{
    SetCaption(Translate(reportId == slCashFlow       ? QStringLiteral("Cash Flow Description")
                         : reportId == slBalanceSheet ? QStringLiteral("Balance Sheet Form")
                                                      : QStringLiteral("Income Statement Form")));
    // The window is freed when it closes, so a pointer to it must not be used after that.
    SetDefaultCloseAction(TCloseAction::caFree);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Each row ties an object name and a caption to the method a click runs. A button is added by
    // adding a row, and the order of the rows is the order on the bar.
    const struct {
        const char* Name;
        const char* Caption;
        void (TfrmBilansiKirjeldus::*Click)();
    } buttons[] = {{"ToolbarButton975", "New", &TfrmBilansiKirjeldus::ToolbarButton975Click},
                   {"btnEdit", "Edit", &TfrmBilansiKirjeldus::btnEditClick},
                   {"ToolbarButton977", "Delete", &TfrmBilansiKirjeldus::ToolbarButton977Click},
                   {"btnExcel", "Excel", &TfrmBilansiKirjeldus::btnExcelClick}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(Translate(QLatin1String(b.Caption)), this);
        button->setObjectName(QLatin1String(b.Name));
        // The table lives only as long as the constructor, so the method pointer is copied and
        // captured by value. A reference to the row would dangle by the time of the first click.
        const auto click = b.Click;
        connect(button, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        bar->addWidget(button);
    }
    bar->addStretch();
    auto* help = new QPushButton(Translate(QStringLiteral("Help")), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    const auto showHelp = [this] { ::ShowHelpTopic(HelpTopic()); };
    connect(help, &QPushButton::clicked, this, showHelp);
    AddHelpKey(this, showHelp);
    bar->addWidget(help);
    layout->addLayout(bar);
    queLines = new TQuery(&FDb, this);
    // Only positive ids are listed, which lets an Id of 0 mean "no line" in FocusedLine and its
    // callers. Lines with equal codes are ordered by ID, so their order stays the same from one
    // reading to the next.
    queLines->SetSQL(
        QStringLiteral("select ID, NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, STYLE, REPORTID from "
                       "REPORTDESCS where REPORTID = :R and ID > 0 order by NR, ID"));
    queLines->Params().Items(0)->SetValue(ReportId);
    View = new TDBGrid(this, QStringLiteral("View"));
    View->SetDataSource(new TDataSource(queLines, this));
    View->AddColumn(QStringLiteral("colCode"), QStringLiteral("NR"), Translate(QStringLiteral("Code")));
    View->AddColumn(QStringLiteral("colDescription"), QStringLiteral("DESCRIPTION"),
                    Translate(QStringLiteral("Description")));
    // Adds a column that shows a text in place of the stored number; base is the number of the
    // first text. With base 1, TYPEID 2 gives n = 1, the second text. A value that is no number or
    // lies outside the list is shown as stored.
    const auto texted = [this](const QString& name, const QString& field, const QString& caption,
                               QStringList texts, int base) {
        TGridColumn* column = View->AddColumn(name, field, Translate(caption));
        // The list is a parameter by value, so it is translated once per column and the display
        // handler, which keeps its own copy, does no lookups while drawing.
        for (QString& t : texts)
            t = Translate(t);
        column->OnGetDisplayText = [texts, base](TGridColumn*, int, QString& text) {
            bool ok = false;
            const int n = text.toInt(&ok) - base;
            if (ok && n >= 0 && n < texts.size())
                text = texts[n];
        };
    };
    texted(QStringLiteral("colType"), QStringLiteral("TYPEID"), QStringLiteral("Type"), TypeTexts(ReportId),
           1);
    View->AddColumn(QStringLiteral("colFormula"), QStringLiteral("FORMULA"),
                    Translate(QStringLiteral("Formula")));
    texted(QStringLiteral("colCondition"), QStringLiteral("CONDITION"), QStringLiteral("Condition"),
           ConditionTexts, 1);
    texted(QStringLiteral("colStyle"), QStringLiteral("STYLE"), QStringLiteral("Font Style"), StyleTexts, 0);
    // Goes through the same method as the Edit button, so the check for reserved cash-flow lines
    // holds for a double click too.
    View->OnDblClick = [this](TDBGrid*) { btnEditClick(); };
    layout->addWidget(View);
    RunEditor = [](TfrmBilansikirjeldus_detail& editor) { editor.ShowModal(); };
    CreateForm();
    // Opened already here, so FocusedLine can find a row before the window is shown; FormShow
    // rereads the lines later.
    queLines->Open();
}

QString TfrmBilansiKirjeldus::Translate(const QString& text) const
{
    return TranslateDescription(text, ReportId);
}

void TfrmBilansiKirjeldus::FormShow()
{
    Refresh();
}

// Closes and reopens the query, since an open one would not show rows written meanwhile. With a
// focusId the cursor goes to that line, without one, as after a delete, to the first.
void TfrmBilansiKirjeldus::Refresh(int focusId)
{
    queLines->Close();
    queLines->Open();
    if (focusId > 0)
        queLines->Locate(QStringLiteral("ID"), focusId, 0);
    else
        queLines->First();
}

// Copies the current row of the query into a line of its own, so the editor is not affected by
// later movement in the grid. With the query closed or empty only ReportId is filled in, and
// callers test Id for 0.
TStatementLine TfrmBilansiKirjeldus::FocusedLine() const
{
    TStatementLine line;
    line.ReportId = ReportId;
    if (!queLines->Active() || queLines->IsEmpty())
        return line;
    line.Id = queLines->FieldByName(QStringLiteral("ID"))->AsInteger();
    line.Nr = queLines->FieldByName(QStringLiteral("NR"))->AsString();
    line.Description = queLines->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    line.TypeId = queLines->FieldByName(QStringLiteral("TYPEID"))->AsInteger();
    line.Formula = queLines->FieldByName(QStringLiteral("FORMULA"))->AsString();
    line.Condition = queLines->FieldByName(QStringLiteral("CONDITION"))->AsInteger();
    line.Style = queLines->FieldByName(QStringLiteral("STYLE"))->AsInteger();
    return line;
}

// The editor lives on the stack, so ShowEditor must not return before the editor is done. Saved
// and Line are read right after it, and a cancelled edit leaves the list and its focus alone.
void TfrmBilansiKirjeldus::Edit(const TStatementLine& line, bool adding)
{
    TfrmBilansikirjeldus_detail editor(this, FDb, line, adding);
    ShowEditor(editor);
    if (editor.Saved)
        Refresh(editor.Line.Id);
}

// Sets the starting values for a new line; the Id stays unset, so the save has to supply one.
void TfrmBilansiKirjeldus::ToolbarButton975Click()
{
    TStatementLine line;
    line.ReportId = ReportId;
    line.Style = 0;
    line.Condition = lcAlways;
    line.TypeId = ltAccounts;
    Edit(line, true);
}

void TfrmBilansiKirjeldus::btnEditClick()
{
    const TStatementLine line = FocusedLine();
    if (line.Id == 0)
        return;
    // The reserved cash-flow lines are the system's own.
    if (ReportId == slCashFlow && IsReservedCashFlowCode(line.Nr)) {
        TModalHub::ShowMessage(QStringLiteral("Valitud rahavoo kirjelduse muutmine pole lubatud"));
        return;
    }
    Edit(line, false);
}

// DeleteStatementLine gets the confirmation question as a callback and reports back what stood in
// the way. The list is reread only when a line was really deleted.
void TfrmBilansiKirjeldus::ToolbarButton977Click()
{
    const TStatementLine line = FocusedLine();
    if (line.Id == 0)
        return;
    const TLineDeleteResult r = DeleteStatementLine(FDb, line.Id, [this] {
        // The dialog answers with the number of the button, counted from 1 in the order listed, so
        // 1 is Delete. Changing the order of the buttons would change what is confirmed.
        return ShowDialog(Translate(QStringLiteral("Confirmation...")),
                          Translate(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                          {Translate(QStringLiteral("Delete")), Translate(QStringLiteral("Cancel"))}) == 1;
    });
    if (r.TiedToAccounts)
        ShowInMessageWindow(
            Translate(QStringLiteral("Selected record is in use in the chart of accounts. Can not delete")));
    // The cash-flow list words it with the user's code in brackets.
    const bool cashFlow = ReportId == slCashFlow;
    // One message appears for each line whose formula uses this code, so the user learns every
    // formula to change first.
    for (const QString& user : r.UsedBy)
        ShowInMessageWindow(
            cashFlow
                ? Translate(QStringLiteral("Selected record is in use in the formula (")) + user +
                      QLatin1Char(' ') + Translate(QStringLiteral("line). Can not delete"))
                : Translate(QStringLiteral("Selected record is in use in the formula")) + QLatin1Char(' ') +
                      user + QLatin1Char(' ') + Translate(QStringLiteral("line. Can not delete")));
    if (r.Deleted)
        Refresh();
}

QString TfrmBilansiKirjeldus::HelpTopic() const
{
    return ReportId == slCashFlow       ? QStringLiteral("810081")
           : ReportId == slBalanceSheet ? QStringLiteral("37")
                                        : QStringLiteral("45");
}

void TfrmBilansiKirjeldus::btnExcelClick()
{
    const QString path = QFileDialog::getSaveFileName(
        this, Caption(), Caption() + QLatin1Char(' ') + DateToStr(::Date()) + QStringLiteral(".xlsx"),
        QStringLiteral("Excel (*.xlsx)"));
    // The path is empty when the user cancels the dialog, and then nothing is exported.
    if (!path.isEmpty())
        View->ExportToXlsx(path);
}

// Ties the balance sheet and income statement names to the same class with different report ids.
// Data is read when a window is opened, not at registration, so it has to exist only by then.
void RegisterBilansiKirjeldus()
{
    RegisterWindowFactory(QStringLiteral("frmBilansiKirjeldus"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmBilansiKirjeldus(&owner, *Data->database, slBalanceSheet);
    });
    RegisterWindowFactory(QStringLiteral("frmKasumiaruandeKirjeldus"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmBilansiKirjeldus(&owner, *Data->database, slIncomeStatement);
    });
}
