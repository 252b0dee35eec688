/*
 * Lets the user tick the ledger accounts that belong to one declaration line and keeps their ids
 * in that line's ACCOUNTIDLIST. The constructor reads the line, then runs OpenAccountList,
 * TickListedAccounts and ShowRows in that order, as each works on the qAccounts left by the one
 * before. After that the ticks live in the table widget, and Ticked reads them from there for the
 * check and the store made by Close. FormShow places the cursor and needs the filled table.
 */
#include "tax/fTaxDeclAccounts.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/ui/uModalHub.h"
#include "tax/uDeclarationCompute.h"

#include <QHeaderView>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Without Data the English text itself is shown.
QString DeclAccountsT(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("TaxDeclaration")) : text;
}
} // namespace

TfrmTaxDeclAccounts::TfrmTaxDeclAccounts(QWidget* owner, TDatabase& database, int lineId, int focusAccountId)
    : TForm(owner, QStringLiteral("frmTaxDeclAccounts")), LineId(lineId), FocusAccountId(focusAccountId),
      FDatabase(database)
{
    auto* layout = new QVBoxLayout(this);
    lblHelp1 = new QLabel(
        DeclAccountsT(QStringLiteral(
            "Taxable revenue in the tax declarations is automatically found based on invoices only.")),
        this);
    lblHelp2 = new QLabel(
        DeclAccountsT(QStringLiteral(
            "If you wish to declare sales revenue from general ledger journals, cash payments and bank "
            "payments then please select those sales revenue accounts below.")),
        this);
    lblHelp2->setWordWrap(true);
    layout->addWidget(lblHelp1);
    layout->addWidget(lblHelp2);
    cxAccounts = new QTableWidget(this);
    cxAccounts->setObjectName(QStringLiteral("cxAccounts"));
    cxAccounts->setColumnCount(3);
    cxAccounts->setHorizontalHeaderLabels(
        {QString(), DeclAccountsT(QStringLiteral("Code")), DeclAccountsT(QStringLiteral("Name"))});
    cxAccounts->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(cxAccounts);
    btnClose = new QPushButton(DeclAccountsT(QStringLiteral("Close")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    layout->addWidget(btnClose);

    // If no line has this id, the number and the account list stay empty, so the dialog opens with
    // nothing ticked.
    const auto line = FDatabase.ExecuteRows(
        QStringLiteral("SELECT LINENO, ACCOUNTIDLIST FROM memory.MTAXDECLARATION_DETAILS WHERE ID = ?"),
        {LineId});
    const QString lineNo = line.empty() ? QString() : line.front().value(0).toString();
    // The stored text is parsed to numbers and joined again because OpenAccountList puts it into
    // the SQL text, where a list cannot be bound as one parameter.
    FLineList =
        line.empty() ? QString() : JoinAccountIdList(ParseAccountIdList(line.front().value(1).toString()));
    SetCaption(DeclAccountsT(QStringLiteral("Accounts assignment")) + QStringLiteral(" (") +
               DeclAccountsT(QStringLiteral("declaration line")) + QLatin1Char(' ') + lineNo +
               QLatin1Char(')'));
    OpenAccountList();
    TickListedAccounts();
    ShowRows();
    resize(560, 480);
}

void TfrmTaxDeclAccounts::OpenAccountList()
{
    qAccounts.clear();
    // The inner IS NOT NULL matters: in SQL a single NULL among the excluded ids would keep NOT IN
    // from being true for any account, and the list would come out empty.
    QString sql =
        QStringLiteral("SELECT ID, CODE, NAME FROM ACCOUNTS WHERE (TYPEID = 1 OR TYPEID = 2 OR TYPEID = 3) "
                       "AND ISPARENT = 0 AND ID NOT IN (SELECT EXCLUDEID FROM memory.KD_tmp_excludeAccounts "
                       "WHERE EXCLUDEID IS NOT NULL)");
    // The query below reads this table. The declaration window builds it when an edit starts, so
    // it is built here just when it is missing.
    if (!FDatabase.TableExists(QStringLiteral("memory.KD_tmp_excludeAccounts")))
        BuildExcludedAccounts(FDatabase);
    // AND binds tighter than OR, so this condition stands beside the whole test above. A list of
    // "12,15" brings in accounts 12 and 15 even if they are excluded, are parents or have another
    // type; otherwise they could not be unticked.
    if (!FLineList.isEmpty())
        sql += QStringLiteral(" OR ID IN (%1)").arg(FLineList); // parsed whole numbers only
    // This order carries through qAccounts and the table rows to Ticked, and so to the order of
    // the stored ids.
    sql += QStringLiteral(" ORDER BY CODE");
    for (const QVariantList& row : FDatabase.ExecuteRows(sql))
        qAccounts.push_back(
            {row.value(0).toInt(), row.value(1).toString().trimmed(), row.value(2).toString(), false});
}

void TfrmTaxDeclAccounts::TickListedAccounts()
{
    const std::vector<int> listed = ParseAccountIdList(FLineList);
    for (TAccountRow& row : qAccounts) {
        if (std::find(listed.begin(), listed.end(), row.Id) == listed.end())
            continue;
        row.Checked = true;
        // When the caller asked for no account, the first ticked one in code order takes the
        // focus. An account the caller named is kept.
        if (FocusAccountId == 0)
            FocusAccountId = row.Id;
    }
}

// Table row i shows qAccounts[i]. FormShow, CurrentAccountId and SetChecked count on the two
// staying in step, so the table must not be sorted by itself.
void TfrmTaxDeclAccounts::ShowRows()
{
    cxAccounts->setRowCount(int(qAccounts.size()));
    for (int i = 0; i < int(qAccounts.size()); ++i) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(qAccounts[size_t(i)].Checked ? Qt::Checked : Qt::Unchecked);
        check->setData(Qt::UserRole, qAccounts[size_t(i)].Id);
        cxAccounts->setItem(i, 0, check);
        for (int c = 1; c <= 2; ++c) {
            auto* item = new QTableWidgetItem(c == 1 ? qAccounts[size_t(i)].Code : qAccounts[size_t(i)].Name);
            // The flags leave out Qt::ItemIsEditable, so code and name can be selected but not
            // typed over.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            cxAccounts->setItem(i, c, item);
        }
    }
}

// Chooses the row to stand on: the focus account, else the first account whose code starts with 3,
// else the last row. With codes 1000, 3000, 3100 and 5000 and no focus account, row 1 (3000) is
// chosen. An empty list gives row -1 and no current cell.
void TfrmTaxDeclAccounts::FormShow()
{
    int row = int(qAccounts.size()) - 1;
    int found = -1;
    for (int i = 0; i < int(qAccounts.size()) && FocusAccountId != 0; ++i)
        if (qAccounts[size_t(i)].Id == FocusAccountId)
            found = i;
    for (int i = 0; found < 0 && i < int(qAccounts.size()); ++i)
        if (qAccounts[size_t(i)].Code.startsWith(QLatin1Char('3')))
            found = i;
    if (found >= 0)
        row = found;
    if (row >= 0)
        cxAccounts->setCurrentCell(row, 0);
}

int TfrmTaxDeclAccounts::CurrentAccountId() const
{
    const int row = cxAccounts->currentRow();
    return row < 0 || row >= int(qAccounts.size()) ? 0 : qAccounts[size_t(row)].Id;
}

// Changes the check box alone. The Checked flag in qAccounts serves to fill the table and is not
// read afterwards.
void TfrmTaxDeclAccounts::SetChecked(int accountId, bool checked)
{
    for (int i = 0; i < int(qAccounts.size()); ++i)
        if (qAccounts[size_t(i)].Id == accountId && cxAccounts->item(i, 0))
            cxAccounts->item(i, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> TfrmTaxDeclAccounts::Ticked() const
{
    std::vector<int> ids;
    for (int i = 0; i < cxAccounts->rowCount(); ++i)
        if (cxAccounts->item(i, 0) && cxAccounts->item(i, 0)->checkState() == Qt::Checked)
            ids.push_back(cxAccounts->item(i, 0)->data(Qt::UserRole).toInt());
    return ids;
}

bool TfrmTaxDeclAccounts::CheckAccountsUnique()
{
    const std::optional<TAccountInUse> inUse = AccountUsedOnAnotherLine(FDatabase, LineId, Ticked());
    if (!inUse)
        return true;
    QString text = DeclAccountsT(QStringLiteral("Account %s is already in use on declaration line no. %s"));
    const int first = text.indexOf(QLatin1String("%s"));
    if (first >= 0)
        text.replace(first, 2, inUse->AccountCode);
    const int second = text.indexOf(QLatin1String("%s"));
    if (second >= 0)
        text.replace(second, 2, inUse->LineNo);
    TModalHub::ShowMessage(
        text + QLatin1Char('\n') +
        DeclAccountsT(QStringLiteral("It is not allowed to use the same account on multiple lines.")));
    return false;
}

// Writes to the working copy in memory. The saved declaration changes when the declaration window
// itself saves.
void TfrmTaxDeclAccounts::StoreAccountList()
{
    FDatabase.Execute(
        QStringLiteral("UPDATE memory.MTAXDECLARATION_DETAILS SET ACCOUNTIDLIST = ? WHERE ID = ?"),
        {JoinAccountIdList(Ticked()), LineId});
}

// If another line already uses a ticked account, the dialog stays open with the focus in the list,
// so that the account can be unticked. Nothing is stored in that case.
void TfrmTaxDeclAccounts::btnCloseClick()
{
    if (!CheckAccountsUnique()) {
        cxAccounts->setFocus();
        return;
    }
    StoreAccountList();
    SetModalResult(mrOk);
    Close();
}
