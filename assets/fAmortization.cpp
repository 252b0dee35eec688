#include "assets/fAmortization.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "assets/fEditFAsset.h"
#include "assets/uAmortSave.h"
#include "assets/uAmortTables.h"
#include "assets/uFixedAssets.h"
#include "ledger/fProjects.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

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
    btnTransaction = new QToolButton(this);
    btnTransaction->setObjectName(QStringLiteral("btnTransaction"));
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
    // The run list window comes with its own unit; until then Open only settles the edit.
    AskSave();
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
