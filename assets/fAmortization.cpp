#include "assets/fAmortization.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uMainRoutines.h"
#include "app/uReportFiles.h"
#include "app/uQueries.h"
#include "assets/fAmortizationOpen.h"
#include "assets/fEditFAsset.h"
#include "assets/uAmortSave.h"
#include "assets/uAmortTables.h"
#include "assets/uFixedAssets.h"
#include "ledger/fProjects.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

int TfrmAmortization::IsNewRun = 0;
QString TfrmAmortization::SplitPrevRunId;
QString TfrmAmortization::SplitAssetId;

namespace {

const char* const AmortizationColumns[] = {"Description",
                                           "Acquisition Cost",
                                           "Value Last Year",
                                           "Value Before",
                                           "Value After",
                                           "Depr. Method",
                                           "Rate (%)",
                                           "Period Expense",
                                           "Department",
                                           "Depr. Expense Account",
                                           "Accum. Depr. Account",
                                           "Asset Account",
                                           "C",
                                           "P"};

QString AmortizationMoney(const QVariant& value)
{
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value.toDouble());
}

QString AmortizationCode(TDatabase& db, const char* table, const QVariant& id)
{
    if (id.isNull() || id.toInt() == 0)
        return {};
    return db
        .ExecuteScalar(QStringLiteral("SELECT CODE FROM %1 WHERE ID = ?").arg(QLatin1String(table)), {id})
        .toString();
}

} // namespace

void TAmortRunSet::Reload(TDatabase& db, int id)
{
    Ids = AmortRunIds(db);
    Index = int(Ids.size()) - 1;
    for (int k = 0; k < int(Ids.size()); ++k)
        if (Ids[k] == id)
            Index = k;
}

TAmortRunSet& AmortRunSet()
{
    static TAmortRunSet set;
    return set;
}

TfrmAmortization::TfrmAmortization(QWidget* owner) : TForm(owner, QStringLiteral("frmAmortization"))
{
    SetCaption(T("Fixed Asset Depreciation"));
    setMinimumSize(500, 200);
    Lock = new TDocumentLock(QLatin1String(LockKind::Depreciation), Data ? Data->database : nullptr, this);
    Lock->ShowMessage = [this](const QString& text) { Say(text); };
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [&](QToolButton*& b, const char* name, const char* caption,
                            void (TfrmAmortization::*click)()) {
        b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(T(caption));
        if (click)
            connect(b, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
        bar->addWidget(b);
    };
    button(btnNew, "btnNew", "New", &TfrmAmortization::btnNewClick);
    button(btnEdit, "btnEdit", "Edit", &TfrmAmortization::btnEditClick);
    button(btnOpen, "btnOpen", "Open", &TfrmAmortization::btnOpenClick);
    button(btnPrev, "btnPrev", "Previous", &TfrmAmortization::btnPrevClick);
    button(btnNext, "btnNext", "Next", &TfrmAmortization::btnNextClick);
    btnSave = new QToolButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setText(T("Save (Ctrl+S)"));
    connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
    bar->addWidget(btnSave);
    button(btnCancel, "btnCancel", "Cancel", &TfrmAmortization::btnCancelClick);
    button(btnDelete, "btnDelete", "Delete", &TfrmAmortization::btnDeleteClick);
    // A print command's button (its click: `click`) with the drop-down "Print" (no dialog) and
    // "Save As PDF".
    using TPrintCommand = void (TfrmAmortization::*)(TAmortPrintOutput);
    const auto printMenu = [&](QToolButton* b, QMenu*& menu, const char* name, TPrintCommand command,
                               TAmortPrintOutput click) {
        connect(b, &QToolButton::clicked, this, [this, command, click] { (this->*command)(click); });
        menu = new QMenu(b);
        menu->setObjectName(QLatin1String(name));
        for (const auto& [caption, output] : {std::pair{"Print", TAmortPrintOutput::PrintNow},
                                              std::pair{"Save As PDF", TAmortPrintOutput::Pdf}})
            connect(menu->addAction(T(caption)), &QAction::triggered, this,
                    [this, command, output = output] { (this->*command)(output); });
        b->setMenu(menu);
        b->setPopupMode(QToolButton::MenuButtonPopup);
    };
    button(btnPreview, "btnPreview", "Preview", nullptr);
    connect(btnPreview, &QToolButton::clicked, this, [this] { btnAruanneClick(TAmortPrintOutput::Preview); });
    button(btnPrint, "btnPrint", "Print", nullptr);
    printMenu(btnPrint, menPrint, "menPrint", &TfrmAmortization::btnAruanneClick, TAmortPrintOutput::Print);
    button(btnExcel, "btnExcel", "Excel", &TfrmAmortization::btnExcelClick);
    btnTransaction = new QToolButton(this);
    btnTransaction->setObjectName(QStringLiteral("btnTransaction"));
    printMenu(btnTransaction, menTransaction, "menTransaction", &TfrmAmortization::btnBatchClick,
              TAmortPrintOutput::Preview);
    bar->addWidget(btnTransaction);
    bar->addStretch();
    layout->addLayout(bar);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(pnlHeader);
    edtStart = new QLineEdit(pnlHeader);
    edtStart->setObjectName(QStringLiteral("edtStart"));
    edtEnd = new QLineEdit(pnlHeader);
    edtEnd->setObjectName(QStringLiteral("edtEnd"));
    for (QLineEdit* e : {edtStart, edtEnd})
        e->setReadOnly(true); // a run's period is never typed
    lblNeedsResave = new QLabel(T(AmortText::NeedsResave), pnlHeader);
    lblNeedsResave->setObjectName(QStringLiteral("lblNeedsResave"));
    QFont bold = lblNeedsResave->font();
    bold.setBold(true);
    lblNeedsResave->setFont(bold);
    lblNeedsResave->hide();
    header->addWidget(edtStart);
    header->addWidget(edtEnd);
    header->addWidget(lblNeedsResave);
    header->addStretch();
    layout->addWidget(pnlHeader);

    cxGrid = new QTableWidget(this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setColumnCount(int(std::size(AmortizationColumns)));
    QStringList captions;
    for (const char* c : AmortizationColumns)
        captions << T(c);
    cxGrid->setHorizontalHeaderLabels(captions);
    connect(cxGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column == 12)
            btnCPropertiesButtonClick();
        else if (column == 13)
            btnPPropertiesButtonClick();
        else
            btnEditDetailClick();
    });
    layout->addWidget(cxGrid);

    TfrmEditFAsset::RecalculateRunLine = [](TfrmEditFAsset& card) {
        if (!Data || !Data->database)
            return;
        TDatabase& db = *Data->database;
        const int id =
            db.ExecuteScalar(QStringLiteral("SELECT ID FROM memory.MAMORTDETAIL WHERE ASSETID = ?"),
                             {card.Values().Id})
                .toInt();
        TAmortLine l = AmortMemoryLine(db, id);
        if (l.Id == 0)
            return;
        const TAssetRunLine typed = card.RunLine();
        l.HasMethod = true;
        l.MethodId = typed.Line.MethodId;
        l.Percent = typed.Line.Percent;
        l.PeriodSum = typed.Line.PeriodSum;
        WriteAmortMemoryLine(db, l);
        CalcAmortMemoryLine(db, id);
        l = AmortMemoryLine(db, id);
        card.edtPeriodSum->setText(AmortizationMoney(l.PeriodSum));
        card.edtValueAfter->setText(AmortizationMoney(l.ValueAfter));
    };
    TfrmProjects::DepreciationState = [] {
        return TDepreciationSplitState{IsNewRun == 1, SplitPrevRunId.toInt(), SplitAssetId.toInt()};
    };
    CreateForm();
}

TfrmAmortization::~TfrmAmortization()
{
    TfrmEditFAsset::RecalculateRunLine = {};
    TfrmProjects::DepreciationState = {};
}

QString TfrmAmortization::T(const char* text) const
{
    return Data ? Data->TranslateText(QLatin1String(text), QLatin1String(AmortText::Section))
                : QLatin1String(text);
}

void TfrmAmortization::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

TAmortContext TfrmAmortization::Context() const
{
    TAmortContext c;
    if (Localization) {
        c.CountryKind = Localization->GetCountryKind();
        c.EuroDate = DateToQDate(Localization->EuroDate);
    }
    if (frmUserLogin) {
        c.User = frmUserLogin->UserValue(QStringLiteral("USERNAME"));
        c.Right = frmUserLogin->UserValue(QStringLiteral("FIXEDASSETDEPRECIATIONSE"));
    }
    if (Data) {
        PrepareAmortWorkingTables(*Data->database, false);
        c.BaseCurrencyId = Data->GetBaseCurrencyId(QDateToDate(AmortMemoryRun(*Data->database).End));
        c.Translate = [](const QString& text) {
            return Data->TranslateText(text, QLatin1String(AmortText::Section));
        };
    }
    return c;
}

bool TfrmAmortization::Editing() const
{
    return btnSave->isEnabled();
}

int TfrmAmortization::CurrentLine() const
{
    const int row = cxGrid->currentRow();
    if (row < 0 || !cxGrid->item(row, 0))
        return 0;
    return cxGrid->item(row, 0)->data(Qt::UserRole).toInt();
}

void TfrmAmortization::SetCurrentLine(int memoryId)
{
    for (int row = 0; row < cxGrid->rowCount(); ++row)
        if (cxGrid->item(row, 0)->data(Qt::UserRole).toInt() == memoryId)
            cxGrid->setCurrentCell(row, 0);
}

void TfrmAmortization::FormShow()
{
    // Department, C and P only where the company has them; the country hides one value column.
    if (Data && Data->database) {
        TDatabase& db = *Data->database;
        const auto any = [&db](const char* table) {
            return db.ExecuteScalar(QStringLiteral("SELECT ID FROM %1").arg(QLatin1String(table))).isValid();
        };
        const QString country = Localization ? Localization->Country : QString();
        cxGrid->setColumnHidden(1, country == QLatin1String("FI"));
        cxGrid->setColumnHidden(2, country == QLatin1String("EE"));
        cxGrid->setColumnHidden(8, !HasOwnDivisions(db));
        cxGrid->setColumnHidden(12, !any("EXPENSES"));
        cxGrid->setColumnHidden(13, !any("PROJECTS"));
    }
    if (!FFirstShown && Data && Data->database) {
        FFirstShown = true;
        AmortRunSet().Reload(*Data->database, 0);
        viewmodeClick();
    }
}

void TfrmAmortization::FillGrid(const std::vector<QVariantList>& rows)
{
    TDatabase& db = *Data->database;
    cxGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QVariantList& v = rows[r];
        const QString method = v[6].toInt() == 1   ? T("Straight-Line")
                               : v[6].toInt() == 3 ? T("Proportional")
                                                   : T("Sum");
        const QStringList cells{v[1].toString(),
                                AmortizationMoney(v[2]),
                                AmortizationMoney(v[3]),
                                AmortizationMoney(v[4]),
                                AmortizationMoney(v[5]),
                                method,
                                AmortizationMoney(v[7]),
                                AmortizationMoney(v[8]),
                                AmortizationCode(db, "DIVISIONS", v[9]),
                                AmortizationCode(db, "ACCOUNTS", v[10]),
                                AmortizationCode(db, "ACCOUNTS", v[11]),
                                AmortizationCode(db, "ACCOUNTS", v[12]),
                                QStringLiteral("..."),
                                QStringLiteral("...")};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 0)
                item->setData(Qt::UserRole, v[0]);
            // A line with a split shows its button cell light green.
            const double split = c == 12 ? v[13].toDouble() : c == 13 ? v[14].toDouble() : 0;
            if (split > 0 || split == -1)
                item->setBackground(QColor(208, 248, 199));
            cxGrid->setItem(r, c, item);
        }
    }
}

namespace {

QString AmortizationLines(const char* table)
{
    return QStringLiteral(
               "SELECT d.ID, f.NAME, d.PRICE, d.VALUELASTYEAR, d.VALUEBEFORE, d.VALUEAFTER, d.METHODID, "
               "d.PERCENT, d.PERIODSUM, d.DIVISIONID, d.LOSSACCOUNTID, d.AMORTACCOUNTID, d.ASSETACCOUNTID, "
               "d.EXPENSESUM, d.PROJECTSUM FROM %1 d LEFT JOIN FASSETS f ON f.ID = d.ASSETID ")
        .arg(QLatin1String(table));
}

} // namespace

void TfrmAmortization::ShowStored()
{
    TDatabase& db = *Data->database;
    const int id = AmortRunSet().Current();
    const auto run = db.ExecuteRows(
        QStringLiteral("SELECT PeriodStart, PeriodEnd, BATCHINFO FROM AMORT WHERE ID = ?"), {id});
    edtStart->setText(run.empty() ? QString() : DateToStr(QDateToDate(AmortDate(run.front()[0]))));
    edtEnd->setText(run.empty() ? QString() : DateToStr(QDateToDate(AmortDate(run.front()[1]))));
    btnTransaction->setText(run.empty() ? QString() : run.front()[2].toString());
    btnTransaction->setEnabled(!btnTransaction->text().trimmed().isEmpty());
    FillGrid(db.ExecuteRows(AmortizationLines("AMORTDETAIL") +
                                QStringLiteral("WHERE d.AMORTID = ? ORDER BY d.METHODID, d.ID"),
                            {id}));
    FShownLines = cxGrid->rowCount();
    FHeaderRed = id != 0 && AmortRunNeedsResave(db, id);
    pnlHeader->setPalette(FHeaderRed ? QPalette(QColor(255, 202, 202)) : palette());
    lblNeedsResave->setVisible(FHeaderRed);
}

void TfrmAmortization::ShowMemory()
{
    TDatabase& db = *Data->database;
    const TAmortRunHeader run = AmortMemoryRun(db);
    edtStart->setText(DateToStr(QDateToDate(run.Start)));
    edtEnd->setText(DateToStr(QDateToDate(run.End)));
    const int current = CurrentLine();
    FillGrid(db.ExecuteRows(AmortizationLines("memory.MAMORTDETAIL") +
                            QStringLiteral("ORDER BY d.METHODID, d.ID")));
    SetCurrentLine(current);
}

void TfrmAmortization::SetPrevNext()
{
    const TAmortRunSet& set = AmortRunSet();
    btnPrev->setEnabled(!Editing() && !set.Ids.empty() && !set.First());
    btnNext->setEnabled(!Editing() && !set.Ids.empty() && !set.Last());
}

void TfrmAmortization::viewmodeClick()
{
    const bool any = !AmortRunSet().Ids.empty();
    for (QToolButton* b : {btnNew})
        b->setEnabled(true);
    for (QToolButton* b : {btnEdit, btnOpen, btnDelete})
        b->setEnabled(any);
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    ShowStored();
    SetPrevNext();
}

void TfrmAmortization::editmodeClick()
{
    for (QToolButton* b : {btnNew, btnEdit, btnOpen, btnDelete, btnPrev, btnNext})
        b->setEnabled(false);
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    ShowMemory();
}

void TfrmAmortization::btnRefreshDataClick()
{
    if (Data && Data->database)
        AmortRunSet().Reload(*Data->database, AmortRunSet().Current());
}

void TfrmAmortization::btnNewClick()
{
    TDatabase& db = *Data->database;
    btnRefreshDataClick();
    viewmodeClick();
    const bool red = FHeaderRed;
    try {
        FBegun = BeginNewAmortRun(db, Context(), *Lock, AmortRunSet().Current());
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        return;
    }
    if (!FBegun.Refusal.isEmpty()) {
        if (FBegun.Refusal == QLatin1String(AmortText::LockedAfter))
            Say(T(AmortText::LockedBefore) + FBegun.Holder + T(AmortText::LockedAfter));
        else if (FBegun.Refusal == QLatin1String(AmortText::NoRightNew))
            Say(Data->TranslateText(FBegun.Refusal, QStringLiteral("Data")));
        else
            Say(T(FBegun.Refusal.toLatin1().constData()));
        return;
    }
    // The new run starts with the header as the latest run shows it.
    FBegun.HeaderRed = red;
    justadded = QStringLiteral("YES");
    IsNewRun = 1;
    NoQualifyingAssets = FBegun.NoQualifyingAssets;
    editmodeClick();
    if (cxGrid->rowCount() > 0)
        cxGrid->setCurrentCell(0, 0);
}

void TfrmAmortization::btnEditClick()
{
    TDatabase& db = *Data->database;
    const int id = AmortRunSet().Current();
    if (id == 0)
        return;
    const QString shownStart = edtStart->text();
    try {
        FBegun = BeginEditAmortRun(db, Context(), *Lock, id);
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        return;
    }
    if (!FBegun.Refusal.isEmpty()) {
        if (FBegun.Refusal == QLatin1String(AmortText::LockedAfter))
            Say(T(AmortText::LockedBefore) + FBegun.Holder + T(AmortText::LockedAfter));
        else if (FBegun.Refusal == QLatin1String(AmortText::DeletedAfter)) {
            Say(T(AmortText::DeletedBefore) + shownStart + T(AmortText::DeletedAfter));
            AmortRunSet().Reload(db, 0);
            viewmodeClick();
        } else
            Say(T(FBegun.Refusal.toLatin1().constData()));
        return;
    }
    FBegun.HeaderRed = false; // an edited run is saved in order
    pnlHeader->setPalette(palette());
    lblNeedsResave->hide();
    justadded = QStringLiteral("NO");
    IsNewRun = 0;
    NoQualifyingAssets = FBegun.NoQualifyingAssets;
    editmodeClick();
}

bool TfrmAmortization::btnSaveClick()
{
    if (!Editing())
        return false;
    TDatabase& db = *Data->database;
    TAmortSaveResult r;
    try {
        r = SaveAmortRun(
            db, Context(),
            {justadded == QLatin1String("YES"), Lock->DocumentId(), NoQualifyingAssets, FBegun.HeaderRed});
    } catch (const Exception& e) {
        // The edit, its memory copy, its splits and its lock stay: the user may save again.
        LogProblem(e);
        Say(e.Message());
        return false;
    }
    if (!r.Saved()) {
        const bool split = r.Refusal == QLatin1String(SplitText::NoProjects) ||
                           r.Refusal == QLatin1String(SplitText::NoCostCenters);
        Say(split ? Data->TranslateText(r.Refusal, QStringLiteral("Projects"))
                  : T(r.Refusal.toLatin1().constData()));
        if (r.FocusStart)
            edtStart->setFocus();
        if (r.Refusal == QLatin1String(AmortText::RequiredFields)) {
            SetCurrentLine(r.Line);
            btnEditDetailClick();
        }
        return false;
    }
    SaveWentThrough = true;
    Lock->Release();
    justadded = QStringLiteral("NO");
    AmortRunSet().Reload(db, r.RunId);
    viewmodeClick();
    return true;
}

void TfrmAmortization::btnCancelClick()
{
    if (Data && Data->database)
        DropAmortSplitMemory(*Data->database);
    Lock->Release();
    justadded = QStringLiteral("NO");
    viewmodeClick();
}

bool TfrmAmortization::AskSave()
{
    if (!Editing())
        return true;
    const int answer =
        ShowDialog(T("Confirmation..."), T("Do you want to save changes?"), 0, {T("Yes"), T("No")});
    if (answer == 1)
        return btnSaveClick();
    btnCancelClick();
    return true;
}

void TfrmAmortization::btnDeleteClick()
{
    TDatabase& db = *Data->database;
    const int id = AmortRunSet().Current();
    if (id == 0)
        return;
    const QString refusal = AmortDeleteRefusal(db, Context(), id);
    if (!refusal.isEmpty()) {
        if (refusal == QLatin1String(AmortText::DeletedAfter))
            Say(T(AmortText::DeletedBefore) + edtStart->text() + T(AmortText::DeletedAfter));
        else if (refusal == QLatin1String(AmortText::NoRightDelete))
            Say(Data->TranslateText(refusal, QStringLiteral("Data")));
        else
            Say(T(refusal.toLatin1().constData()));
        return;
    }
    QString holder;
    if (!AmortLockFreeForDelete(db, *Lock, id, &holder)) {
        Say(T(AmortText::LockedBefore) + holder + T(AmortText::LockedDeleteAfter));
        return;
    }
    if (ShowDialog(T("Confirmation..."), T(AmortText::DeleteQuestion), 0, {T("Yes"), T("No")}) != 1)
        return;
    try {
        const QString refused = DeleteAmortRun(db, id);
        if (!refused.isEmpty())
            Say(T(refused.toLatin1().constData()));
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
    AmortRunSet().Reload(db, 0);
    viewmodeClick();
}

void TfrmAmortization::btnOpenClick()
{
    if (!AskSave())
        return;
    TfrmAmortizationOpen& list = RunList();
    list.Show();
    list.FocusRun(AmortRunSet().Current());
}

TfrmAmortizationOpen& TfrmAmortization::RunList()
{
    if (!FRunList)
        FRunList = new TfrmAmortizationOpen(this, *this);
    return *FRunList;
}

void TfrmAmortization::ShowRun(int id)
{
    if (Editing() || !Data || !Data->database)
        return;
    TAmortRunSet& set = AmortRunSet();
    const auto at = std::find(set.Ids.begin(), set.Ids.end(), id);
    if (at == set.Ids.end())
        set.Reload(*Data->database, id);
    else
        set.Index = int(at - set.Ids.begin());
    viewmodeClick();
}

bool TfrmAmortization::ShowsStoredLines() const
{
    if (Editing() || !Data || !Data->database)
        return true;
    TDatabase& db = *Data->database;
    const int id = AmortRunSet().Current();
    if (id == 0)
        return FShownLines == 0;
    const auto run = db.ExecuteRows(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM AMORTDETAIL WHERE AMORTID = ?) FROM AMORT WHERE ID = ?"),
        {id, id});
    return !run.empty() && run.front()[0].toInt() == FShownLines;
}

bool TfrmAmortization::SaveBeforePrint()
{
    if (Editing())
        btnSaveClick();
    return !Editing();
}

TAmortPrintSetup TfrmAmortization::PrintSetup() const
{
    TAmortPrintSetup s;
    s.CountryKind = Localization ? Localization->GetCountryKind() : 0;
    s.CompanyName = Data ? Data->GetCompanyName() : QString();
    s.Caption = Caption();
    s.StartText = edtStart->text();
    s.EndText = edtEnd->text();
    s.ShowDepartment = !cxGrid->isColumnHidden(8);
    s.Translate = [this](const QString& text) {
        return Data ? Data->TranslateText(text, QLatin1String(AmortText::Section)) : text;
    };
    return s;
}

void TfrmAmortization::btnAruanneClick(TAmortPrintOutput output)
{
    if (!SaveBeforePrint() || AmortRunSet().Current() == 0)
        return;
    try {
        AmortPrinting(*this).PrintReport(*Data->database, AmortRunSet().Current(), output, PrintSetup());
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
}

void TfrmAmortization::btnBatchClick(TAmortPrintOutput output)
{
    if (!SaveBeforePrint() || AmortRunSet().Current() == 0)
        return;
    TDatabase& db = *Data->database;
    const auto run = db.ExecuteRows(QStringLiteral("SELECT BATCHID, BATCHINFO FROM AMORT WHERE ID = ?"),
                                    {AmortRunSet().Current()});
    try {
        AmortPrinting(*this).PrintVoucher(db, run.empty() ? 0 : run.front()[0].toInt(),
                                          run.empty() ? QString() : run.front()[1].toString(), output,
                                          PrintSetup());
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
}

void TfrmAmortization::btnExcelClick()
{
    TDatabase& db = *Data->database;
    TFileDialogOptions options;
    options.DefaultExt = QStringLiteral("xlsx");
    options.Filter = QStringLiteral("Excel Workbook (*.xlsx)|*.xlsx");
    options.InitialDir = DesktopFolder();
    options.FileName =
        QDir(options.InitialDir)
            .filePath(CleanTransactionFileName(Caption() + QLatin1Char(' ') + edtStart->text() +
                                               QStringLiteral(" - ") + edtEnd->text()) +
                      QStringLiteral(".xlsx"));
    if (!TModalHub::SaveFileDialog(options))
        return;
    const bool memory = Editing();
    const QString where = memory ? QString() : QStringLiteral("WHERE d.AMORTID = :RUN ");
    const auto lines = OpenOwnQuery(
        db,
        QStringLiteral(
            "SELECT f.NAME AS NAME, d.PRICE AS PRICE, d.VALUELASTYEAR AS VALUELASTYEAR, d.VALUEBEFORE AS "
            "VALUEBEFORE, d.VALUEAFTER AS VALUEAFTER, CASE WHEN d.METHODID = 1 THEN CAST(:M1 AS VARCHAR(60)) "
            "WHEN d.METHODID = 3 THEN CAST(:M3 AS VARCHAR(60)) ELSE CAST(:M2 AS VARCHAR(60)) END AS METHOD, "
            "d.PERCENT AS PERCENT, d.PERIODSUM AS PERIODSUM, dv.CODE AS DIVISION, a1.CODE AS LOSSACCOUNT, "
            "a2.CODE AS AMORTACCOUNT, a3.CODE AS ASSETACCOUNT FROM %1 d LEFT JOIN FASSETS f ON f.ID = "
            "d.ASSETID LEFT JOIN DIVISIONS dv ON dv.ID = d.DIVISIONID LEFT JOIN ACCOUNTS a1 ON a1.ID = "
            "d.LOSSACCOUNTID LEFT JOIN ACCOUNTS a2 ON a2.ID = d.AMORTACCOUNTID LEFT JOIN ACCOUNTS a3 ON "
            "a3.ID "
            "= d.ASSETACCOUNTID %2ORDER BY d.METHODID, d.ID")
            .arg(memory ? QStringLiteral("memory.MAMORTDETAIL") : QStringLiteral("AMORTDETAIL"), where),
        memory ? QVariantList{T("Straight-Line"), T("Proportional"), T("Sum")}
               : QVariantList{T("Straight-Line"), T("Proportional"), T("Sum"), AmortRunSet().Current()});
    TDBGrid sheet(nullptr, QStringLiteral("cxExport"));
    sheet.SetDataSource(new TDataSource(lines.get(), &sheet));
    const char* const fields[] = {"NAME",       "PRICE",       "VALUELASTYEAR", "VALUEBEFORE",
                                  "VALUEAFTER", "METHOD",      "PERCENT",       "PERIODSUM",
                                  "DIVISION",   "LOSSACCOUNT", "AMORTACCOUNT",  "ASSETACCOUNT"};
    for (int k = 0; k < int(std::size(fields)); ++k) {
        if (cxGrid->isColumnHidden(k))
            continue;
        TGridColumn* c = sheet.AddColumn(QStringLiteral("col") + QLatin1String(fields[k]),
                                         QLatin1String(fields[k]), T(AmortizationColumns[k]));
        // Amounts keep their cents; the rate (column 6) goes out as the number it is.
        if (k == 1 || k == 2 || k == 3 || k == 4 || k == 7)
            c->SetDisplayFormat(QStringLiteral("0.00"));
    }
    const QString path = WithSheetExtension(options.FileName);
    try {
        sheet.ExportToXlsx(path);
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        return;
    }
    OpenWithDesktop(path, {QStringLiteral("file")});
}

void TfrmAmortization::btnPrevClick()
{
    Move(-1);
}

void TfrmAmortization::btnNextClick()
{
    Move(1);
}

void TfrmAmortization::Move(int step)
{
    if (!AskSave())
        return;
    TAmortRunSet& set = AmortRunSet();
    if (step < 0 ? !set.First() : !set.Last())
        set.Index += step;
    viewmodeClick();
    if (FRunList)
        FRunList->FocusRun(set.Current());
}

void TfrmAmortization::btnCalcInMemClick()
{
    if (const int id = CurrentLine(); id != 0 && Editing()) {
        CalcAmortMemoryLine(*Data->database, id);
        ShowMemory();
    }
}

void TfrmAmortization::btnEditDetailClick()
{
    if (!Editing())
        return;
    TDatabase& db = *Data->database;
    const int id = CurrentLine();
    const TAmortLine before = AmortMemoryLine(db, id);
    if (before.Id == 0)
        return;
    const TAmortRunHeader run = AmortMemoryRun(db);
    TAssetRunLine shown;
    shown.Price = before.Price;
    shown.Line.LastAmort =
        DateToStr(QDateToDate(run.Start)) + QStringLiteral(" - ") + DateToStr(QDateToDate(run.End));
    shown.Line.ValueLastYear = before.ValueLastYear;
    shown.Line.ValueBefore = before.ValueBefore;
    shown.Line.ValueAfter = before.ValueAfter;
    shown.Line.Percent = before.Percent;
    shown.Line.PeriodSum = before.PeriodSum;
    shown.Line.MethodId = before.MethodId;
    shown.Line.DivisionId = before.DivisionId;
    shown.Line.LossAccountId = before.LossAccountId;
    shown.Line.AmortAccountId = before.AmortAccountId;
    shown.Line.AssetAccountId = before.AssetAccountId;
    TfrmEditFAsset card(this, TAssetCardMode::RunLine);
    try {
        card.LoadRunLine(LoadFixedAsset(db, before.AssetId), shown);
    } catch (const Exception& e) {
        Say(T(e.Message().toLatin1().constData()));
        return;
    }
    card.ShowModal();
    if (card.indi != QLatin1String("ok"))
        return;
    const TAssetRunLine typed = card.RunLine();
    TAmortLine l = AmortMemoryLine(db, id);
    l.HasMethod = true;
    l.MethodId = typed.Line.MethodId;
    l.Percent = typed.Line.Percent;
    l.PeriodSum = typed.Line.PeriodSum;
    l.DivisionId = typed.Line.DivisionId;
    l.LossAccountId = typed.Line.LossAccountId;
    l.AmortAccountId = typed.Line.AmortAccountId;
    l.AssetAccountId = typed.Line.AssetAccountId;
    WriteAmortMemoryLine(db, l);
    CalcAmortMemoryLine(db, id);
    l = AmortMemoryLine(db, id);
    if (l.MethodId == 2 && MoneyCents(typed.Line.PeriodSum) > MoneyCents(l.ValueBefore))
        Say(T(AmortText::ExpenseCut));
    // A line that charges now where it charged nothing keeps its saved split: recomputed at save.
    if (before.PeriodSum == 0 && l.PeriodSum != 0) {
        for (const bool projects : {true, false}) {
            const char* table = projects ? "SPROJECTS" : "SEXPENSES";
            const bool saved =
                db.ExecuteScalar(QStringLiteral("SELECT 1 FROM %1 WHERE MODULEID = 6 AND DETAILID = ?")
                                     .arg(QLatin1String(table)),
                                 {l.AutoId})
                    .isValid();
            double& sum = projects ? l.ProjectSum : l.ExpenseSum;
            if (saved && sum == 0)
                sum = -1;
        }
        WriteAmortMemoryLine(db, l);
    }
    ShowMemory();
}

void TfrmAmortization::Split(bool projects)
{
    if (!Editing())
        return;
    TDatabase& db = *Data->database;
    TAmortLine l = AmortMemoryLine(db, CurrentLine());
    if (l.Id == 0)
        return;
    const TAmortRunHeader run = AmortMemoryRun(db);
    SplitPrevRunId = QString::number(run.LastPeriodId);
    SplitAssetId = QString::number(l.AssetId);
    const TAllocationRequest r = AmortSplitRequest(db, l, projects, IsNewRun == 1);
    double sum = 0;
    if (!EditLineSplit(this, r, sum))
        return;
    (projects ? l.ProjectSum : l.ExpenseSum) = std::abs(sum);
    WriteAmortMemoryLine(db, l);
    ShowMemory();
}

void TfrmAmortization::btnCPropertiesButtonClick()
{
    Split(false);
}

void TfrmAmortization::btnPPropertiesButtonClick()
{
    Split(true);
}

void TfrmAmortization::FormCloseQuery(bool& canClose)
{
    SaveWentThrough = false;
    canClose = AskSave();
}

void TfrmAmortization::FormClose(TCloseAction& action)
{
    Lock->Release();
    action = TCloseAction::caHide;
}
