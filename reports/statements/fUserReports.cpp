/*
 * Edits one user report in memory, with Draft as the data and the grid as its view. The line
 * actions take one path: ReadGrid copies the typed cells into Draft.Lines, a helper changes the
 * lines, and WriteGrid rebuilds the grid from them; without the read first, typed text would be
 * lost. SaveDraft adds the name and position and passes Draft to SaveUserReport, while Cancel
 * closes without writing. FClosing tells FormCloseQuery that Save or Cancel has already settled
 * the matter.
 */
#include "reports/statements/fUserReports.h"

#include "app/fDialog.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "reports/statements/fAccountsForReports.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmUserReports::TfrmUserReports(QWidget* owner, TDatabase& db, int reportId)
    : TForm(owner, QStringLiteral("frmUserReports")), FDb(db)
{
    SetCaption(QStringLiteral("User Defined Fiancial Statement"));
    setMinimumSize(550, 200);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [this](QBoxLayout* to, const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        to->addWidget(b);
        return b;
    };
    btnSave = button(bar, "btnSave", "Save");
    btnCancel = button(bar, "btnCancel", "Cancel");
    bar->addStretch();
    layout->addLayout(bar);
    auto* head = new QGridLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    // Qt applies this limit to text set by code too, so a longer name from Draft is cut to 30
    // characters as well.
    edtName->setMaxLength(30);
    // A name never holds "'".
    connect(edtName, &QLineEdit::editingFinished, this,
            [this] { edtName->setText(CleanUserReportName(edtName->text())); });
    cbPosition = new QComboBox(this);
    cbPosition->setObjectName(QStringLiteral("cbPosition"));
    head->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    head->addWidget(edtName, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Position:"), this), 1, 0);
    head->addWidget(cbPosition, 1, 1);
    layout->addLayout(head);
    auto* body = new QHBoxLayout;
    grdLines = new QTableWidget(0, 4, this);
    grdLines->setObjectName(QStringLiteral("grdLines"));
    grdLines->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Description")), Translate(QStringLiteral("Calculation")),
         Translate(QStringLiteral("Line No.")), Translate(QStringLiteral("Show"))});
    // Grid row r must stay Draft.Lines[r], because ReadGrid and WriteGrid pair them by index
    // alone.
    grdLines->setSortingEnabled(false);
    grdLines->horizontalHeader()->setSectionsMovable(false);
    body->addWidget(grdLines);
    auto* side = new QVBoxLayout;
    btnInsert = button(side, "btnInsert", "+");
    btnInsert->setToolTip(Translate(QStringLiteral("Insert new row")));
    btnDelete = button(side, "btnDelete", "-");
    btnDelete->setToolTip(Translate(QStringLiteral("Delete selected row")));
    btnUp = button(side, "btnUp", "^");
    btnUp->setToolTip(Translate(QStringLiteral("Move selected row up")));
    btnDown = button(side, "btnDown", "v");
    btnDown->setToolTip(Translate(QStringLiteral("Move selected row down")));
    side->addStretch();
    body->addLayout(side);
    layout->addLayout(body);
    SetKeyPreview(true);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveClick(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveClick(false); });
    connect(grdLines, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column == ColCalculation)
            AddAccountClick();
    });

    // An ID that cannot be opened ends in a new draft, just as 0 does. Draft must be settled
    // before the fields below are filled, since all of them read it.
    if (reportId == 0 || !OpenUserReportForEdit(FDb, reportId, Draft))
        Draft = NewUserReportDraft();
    edtName->setText(Draft.Name);
    FillPositions();
    WriteGrid(0);
    if (Data)
        Data->TranslateForm(this, QStringLiteral("UserReports"));
    CreateForm();
}

QString TfrmUserReports::Translate(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("UserReports")) : text;
}

TUserReportMessages TfrmUserReports::Messages() const
{
    TUserReportMessages m;
    m.Show = [](const QString& text) { ShowInMessageWindow(text); };
    // The lambda holds this editor, so the returned object must not outlive it.
    m.Translate = [this](const QString& text) { return Translate(text); };
    return m;
}

void TfrmUserReports::FillPositions()
{
    cbPosition->clear();
    cbPosition->addItem(Translate(QStringLiteral("Invisible")), 0);
    for (int p : OfferedUserReportPositions(FDb, Draft.Id))
        cbPosition->addItem(QString::number(p), p);
    // Items are found by their data, not their index: with 2 and 5 offered, position 5 is at index
    // 2. A position that is not offered gives -1, which becomes index 0, "Invisible".
    cbPosition->setCurrentIndex(std::max(0, cbPosition->findData(Draft.Position)));
}

int TfrmUserReports::CurrentLine() const
{
    // Without a current cell this gives 0, which is still out of range when there are no lines;
    // callers that index Draft.Lines directly check for that.
    return std::max(0, grdLines->currentRow());
}

void TfrmUserReports::ReadGrid()
{
    // Both counts bound the loop, so neither a surplus grid row nor a surplus line is touched.
    for (int r = 0; r < grdLines->rowCount() && r < int(Draft.Lines.size()); ++r) {
        TUserReportLine& line = Draft.Lines[size_t(r)];
        const auto text = [this, r](int c) {
            return grdLines->item(r, c) ? grdLines->item(r, c)->text() : QString();
        };
        // Text is cut here rather than while typing: 110 characters for description and formula,
        // 10 for the line number.
        line.Description = text(ColDescription).left(110);
        line.Calculation = text(ColCalculation).left(110);
        line.LineNo = text(ColLineNo).trimmed().left(10);
        const QTableWidgetItem* show = grdLines->item(r, ColShow);
        // Just an explicitly cleared box hides the line; a missing item counts as shown.
        line.Show = show && show->checkState() == Qt::Unchecked ? QStringLiteral("-") : QStringLiteral("X");
    }
}

// Recreates the cells from Draft and puts the cursor in the description of the wanted row. The row
// is clamped: after the last of 5 lines is deleted, focus 4 becomes 3. An empty draft skips this,
// as std::clamp needs a range that is not reversed.
void TfrmUserReports::WriteGrid(int focus)
{
    grdLines->setRowCount(int(Draft.Lines.size()));
    for (int r = 0; r < int(Draft.Lines.size()); ++r) {
        const TUserReportLine& line = Draft.Lines[size_t(r)];
        grdLines->setItem(r, ColDescription, new QTableWidgetItem(line.Description));
        grdLines->setItem(r, ColCalculation, new QTableWidgetItem(line.Calculation));
        grdLines->setItem(r, ColLineNo, new QTableWidgetItem(line.LineNo));
        auto* show = new QTableWidgetItem;
        // Leaving out the editable flag means the cell can be ticked but not typed into.
        show->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        show->setCheckState(line.Shown() ? Qt::Checked : Qt::Unchecked);
        grdLines->setItem(r, ColShow, show);
        const QColor paint = r == Highlighted ? QColor(255, 202, 202) : QColor(Qt::transparent);
        for (int c = 0; c < 4; ++c)
            grdLines->item(r, c)->setBackground(paint);
    }
    if (!Draft.Lines.empty())
        grdLines->setCurrentCell(std::clamp(focus, 0, int(Draft.Lines.size()) - 1), ColDescription);
}

void TfrmUserReports::btnInsertClick()
{
    ReadGrid();
    // The helper changes Draft.Lines and returns the row to focus, both before WriteGrid starts to
    // draw.
    WriteGrid(InsertUserReportLine(Draft.Lines, CurrentLine()));
}

void TfrmUserReports::btnDeleteClick()
{
    ReadGrid();
    // The last remaining line cannot be deleted, so the grid keeps a row to work on.
    if (Draft.Lines.size() <= 1)
        return;
    if (ShowDialog(Translate(QStringLiteral("Confirmation...")),
                   Translate(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {Translate(QStringLiteral("Delete")), Translate(QStringLiteral("Cancel"))}) != 1)
        return;
    const int at = CurrentLine();
    DeleteUserReportLine(Draft.Lines, at);
    WriteGrid(at);
}

void TfrmUserReports::MoveClick(bool up)
{
    ReadGrid();
    WriteGrid(MoveUserReportLine(Draft.Lines, CurrentLine(), up));
}

void TfrmUserReports::AddAccountClick()
{
    ReadGrid();
    // The line is fixed before the picker opens, so the reference goes to the line it was asked
    // for.
    const int at = CurrentLine();
    const QString reference = PickAccountReference(this, FDb);
    if (reference.isEmpty() || at >= int(Draft.Lines.size()))
        return;
    // The reference goes to the end of the formula, wherever the text cursor was. The 110
    // character limit is applied at the next ReadGrid.
    Draft.Lines[size_t(at)].Calculation += reference;
    WriteGrid(at);
}

bool TfrmUserReports::SaveDraft()
{
    ReadGrid();
    // Cleaned again because Ctrl+S can save while the name field still has the focus, before
    // editingFinished has run.
    Draft.Name = CleanUserReportName(edtName->text());
    Draft.Position = cbPosition->currentData().toInt();
    // The callback marks or clears one line while the save is running; the grid is redrawn each
    // time because the colour is set only in WriteGrid.
    const bool saved = SaveUserReport(FDb, Draft, Messages(), [this](int index, bool on) {
        Highlighted = on ? index : -1;
        WriteGrid(CurrentLine());
    });
    WriteGrid(CurrentLine());
    // Once true it stays true: a later refused save does not undo an earlier one.
    Saved = Saved || saved;
    return saved;
}

bool TfrmUserReports::btnSaveClick()
{
    if (!SaveDraft())
        return false;
    // Must be set before Close, or FormCloseQuery would ask about changes that were just saved.
    FClosing = true;
    SetModalResult(mrOk);
    Close();
    return true;
}

void TfrmUserReports::btnCancelClick()
{
    // Same flag as in Save, here so that the edits are dropped without a question.
    FClosing = true;
    SetModalResult(mrCancel);
    Close();
}

bool TfrmUserReports::LineKey()
{
    ReadGrid();
    const int at = CurrentLine();
    if (at >= int(Draft.Lines.size()))
        return false;
    TUserReportLine& line = Draft.Lines[size_t(at)];
    // A line without formula has nothing to check (a heading or a text line) and moves on.
    if (!line.Calculation.isEmpty()) {
        TUserReportCheck check;
        double value = 0;
        const bool ok =
            CheckUserReportLine(FDb, Draft.Lines, at, Messages(), check, value, [this](int index, bool on) {
                Highlighted = on ? index : -1;
                WriteGrid(CurrentLine());
            });
        if (!ok) {
            ShowInMessageWindow(Translate(QStringLiteral("Formula error")));
            WriteGrid(at);
            // WriteGrid has put the cursor in the description, so it is moved back to the line
            // number, from where Enter repeats the check.
            grdLines->setCurrentCell(at, ColLineNo);
            return false;
        }
        // The result is kept as text of at most 10 characters, and emptied when the check yields
        // no value, so that no old sum remains.
        line.TotalSum = check.HasValue ? UserReportValueText(value).left(10) : QString();
    }
    // With 3 lines, row 2 is the last (2 + 1 >= 3) and a new line is inserted; from row 0 the
    // cursor just moves to row 1.
    if (at + 1 >= int(Draft.Lines.size()))
        WriteGrid(InsertUserReportLine(Draft.Lines, at));
    else
        WriteGrid(at + 1);
    return true;
}

void TfrmUserReports::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool enter =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab;
    // While a cell editor is open it has the focus instead of the grid, so its keys are not taken
    // here. In the other columns Enter and Tab keep their usual effect.
    if (enter && grdLines->hasFocus() &&
        (grdLines->currentColumn() == ColLineNo || grdLines->currentColumn() == ColShow)) {
        handled = true;
        LineKey();
    } else if (key->key() == Qt::Key_S && key->modifiers() == Qt::ControlModifier) {
        handled = true;
        btnSaveClick();
    } else if (key->key() == Qt::Key_F1 && ShowHelpTopic) {
        handled = true;
        ShowHelpTopic(QStringLiteral("112"));
    }
}

void TfrmUserReports::FormCloseQuery(bool& canClose)
{
    // Save and Cancel leave canClose as it came. Below, SaveDraft is passed rather than
    // btnSaveClick, which would call Close again from within a close.
    if (FClosing)
        return;
    // The close box asks; Save closes only when the save went through, Cancel keeps the editor.
    canClose =
        LeaveAfterSaveQuestion(AskToSaveChanges([](const QString& text) {
                                   return Data ? Data->TranslateText(text, QStringLiteral("IB")) : text;
                               }),
                               [this] { return SaveDraft(); });
}
