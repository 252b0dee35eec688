/*
 * Binds the ACCOUNTS table to a register grid, shows its stored numbers as words, and runs the
 * add, change, delete and print commands on it. An add or change travels as one request: the
 * button handler fills it, RunCard puts a write callback into it, the card runs that callback on
 * Save, and the stored id comes back so the list can focus the row. Deleting bypasses the card and
 * goes through the code-list routine. After a change the account datasets held by Data are reread
 * if they are open. Printing runs its own query and does not depend on the grid.
 */
#include "ledger/fAccountsTable.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fAccountCard.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/os/uFolders.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"

#include <QDir>

#include <map>

// The runner is a function-local static, built on the first call. Callers get a reference, so
// assigning to it replaces the card for later runs, and assigning an empty function makes RunCard
// answer that no card is available.
TAccountCardRunner& AccountCardRunner()
{
    // The country is read at each run, and is empty when there is no Localization object.
    static TAccountCardRunner runner = [](TAccountCardRequest& request) {
        TfrmAccountsTableCard card(nullptr, request, Localization ? Localization->CountryCode() : QString());
        card.ShowModal();
        // Values are copied back only after a save, so a cancelled card leaves the caller's
        // request as it was.
        if (card.Saved)
            request.Values = card.Values();
        return card.Saved;
    };
    return runner;
}

namespace {

// In these four arrays the position is the stored value, so entries must not be reordered: TYPEID
// 2 reads "Revenue" because it is third. PrintChart uses the type and kind arrays too, with
// placeholders for exactly four and two entries; a new entry needs its own branch in that SQL.
const char* const AccountsTypeTexts[] = {"Asset", "Liability", "Revenue", "Cost"};
const char* const AccountsKindTexts[] = {"Detail", "Summary"};
const char* const AccountsRuleTexts[] = {"Not limited", "Required", "Forbidden"};
const char* const AccountsDeclaredTexts[] = {"Not Declared", "Document Date", "Payment Term Date",
                                             "Payment Date"};

// N is deduced from the array, so the range check follows its length. A null or empty value gives
// the blank text, and a number outside the array shows as itself: among the four types, 3 gives
// "Cost" and 7 gives "7".
template <size_t N>
QString AccountsItemText(const char* const (&texts)[N], const QVariant& value, const QString& blank = {})
{
    if (value.isNull() || value.toString().isEmpty())
        return blank;
    const int i = value.toInt();
    return i >= 0 && i < int(N) ? QLatin1String(texts[i]) : value.toString();
}

} // namespace

// A map and not an array, because the stored values have gaps: 3, 5 and 14 have no entry and come
// out as digits.
QString AccountVatTypeText(int value)
{
    // The declaration's rows keep their own Polish texts.
    static const std::map<int, const char*> texts = {
        {0, "Not in Declaration"},
        {1, "C. Dostawa towarów oraz świadczenie usług na terytorium kraju, zwolnione od podatku"},
        {2, "C. Dostawa towarów oraz świadczenie usług poza terytorium kraju"},
        {4, "C. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 0%"},
        {6, "C. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 3% albo 5%"},
        {7, "C. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 7% albo 8%"},
        {8,
         "C. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 22% albo 23%"},
        {9, "C. Wewnątrzwspólnotowa dostawa towarów"},
        {10, "C. Eksport towarów"},
        {11, "C. Wewnątrzwspólnotowe nabycie towarów"},
        {12, "C. Import towarów podlegający rozliczeniu zgodnie z art.33a ustawy"},
        {13, "C. Import usług"},
        {15, "C. Dostawa towarów oraz świadczenie usług, dla których podatnikiem jest nabywca"},
        {16, "D2. Nabycie towarów i usług zaliczanych u podatnika do środków trwałych"},
        {17, "D2. Nabycie towarów i usług pozostałych"}};
    const auto found = texts.find(value);
    // The texts hold Polish letters as UTF-8 bytes; the Latin-1 conversion used for the English
    // arrays would garble them.
    return found == texts.end() ? QString::number(value) : QString::fromUtf8(found->second);
}

TfrmAccountsTable::TfrmAccountsTable(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmAccountsTable"), QStringLiteral("Chart of Accounts"),
                               QStringLiteral("AccountsTable"), QStringLiteral("g_accountstable.ini"),
                               QStringLiteral("forms2.ini"), QStringLiteral("64"),
                               QStringLiteral("CHARTOFACCOUNTS"), QStringLiteral("CODE")})
{
    // The table must exist before the form is created, since FormCreate opens it and the column
    // callbacks serve its rows. Without Data it is built with no database.
    tblAccounts = new TTable(Data ? Data->database : nullptr, QStringLiteral("ACCOUNTS"), this);
    tblAccounts->setObjectName(QStringLiteral("tblAccounts"));
    tblAccounts->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblAccounts);
    AddCommand("btnPrint", QStringLiteral("Print"), [this] { ToolbarButton9710Click(); });
    AddCommand("btnPrintNow", QStringLiteral("Print"), [this] { dxBarButton1Click(); });
    AddCommand("btnPreview", QStringLiteral("Preview"), [this] { ToolbarButton9711Click(); });
    AddCommand("btnPdf", QStringLiteral("Save As PDF"), [this] { dxBarButton3Click(); });
    AddCommand("btnJpg", QStringLiteral("Save As JPG"), [this] { dxBarButton2Click(); });
    CreateForm();
}

TfrmAccountsTable::~TfrmAccountsTable() = default;

// Opens the table, adds the columns with their display callbacks, then hides those that do not
// suit the country. The callbacks change only what a cell shows; the field keeps its number.
void TfrmAccountsTable::FormCreate()
{
    tblAccounts->Open();
    // The statement lines by id, for the two description columns.
    auto lines = std::make_shared<std::map<int, QString>>();
    // Read once, so drawing a cell costs a map lookup and no query. The map is shared because the
    // column callbacks holding it outlive this method. A line added to REPORTDESCS later is not
    // picked up by a window already created.
    for (const QVariantList& r :
         Data->database->ExecuteRows(QStringLiteral("SELECT ID, DESCRIPTION FROM REPORTDESCS")))
        (*lines)[r[0].toInt()] = r[1].toString();
    // Builds a callback for one text array and translation section. The array is kept by
    // reference, which works because the arrays are static; a local array would be gone when the
    // grid draws. The field name comes from the column, so one callback body serves several
    // columns.
    const auto text = [this](auto& texts, const char* section) {
        return [this, &texts, section](TGridColumn* c, int row, QString& out) {
            out = Data->TranslateText(AccountsItemText(texts, Grid->RowValue(row, c->FieldName())),
                                      QLatin1String(section));
        };
    };
    // A null converts to 0. An id that is not in the map clears the cell, unlike the coded
    // columns, which show an unknown number as it is.
    const auto line = [this, lines](TGridColumn* c, int row, QString& out) {
        const auto found = lines->find(Grid->RowValue(row, c->FieldName()).toInt());
        out = found == lines->end() ? QString() : found->second;
    };
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 70);
    Grid->AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), T(QStringLiteral("Name")), 250);
    Grid->AddColumn(QStringLiteral("colType"), QStringLiteral("TYPEID"), T(QStringLiteral("Type")))
        ->OnGetDisplayText = text(AccountsTypeTexts, "AccountsTable");
    Grid->AddColumn(QStringLiteral("colIsParent"), QStringLiteral("ISPARENT"),
                    T(QStringLiteral("Detail / Summary")))
        ->OnGetDisplayText = text(AccountsKindTexts, "AccountsTable");
    Grid->AddColumn(QStringLiteral("colReport"), QStringLiteral("REPORTDESCID"),
                    T(QStringLiteral("Balance Sheet / Income Statement")), 200)
        ->OnGetDisplayText = line;
    // An empty rule reads "Not limited".
    const auto rule = [this](TGridColumn* c, int row, QString& out) {
        const QVariant v = Grid->RowValue(row, c->FieldName());
        // Empty becomes 0 before the lookup, because AccountsItemText would return a blank for it.
        // These texts are translated in the section AccountTableCard, not AccountsTable as the
        // other coded columns are.
        out =
            Data->TranslateText(AccountsItemText(AccountsRuleTexts, v.toString().isEmpty() ? QVariant(0) : v),
                                QStringLiteral("AccountTableCard"));
    };
    Grid->AddColumn(QStringLiteral("colCrequired"), QStringLiteral("CREQUIRED"),
                    T(QStringLiteral("Cost Center Rule")))
        ->OnGetDisplayText = rule;
    Grid->AddColumn(QStringLiteral("colPrequired"), QStringLiteral("PREQUIRED"),
                    T(QStringLiteral("Project Rule")))
        ->OnGetDisplayText = rule;
    Grid->AddColumn(QStringLiteral("colCashFlow"), QStringLiteral("CASHFLOWID"),
                    T(QStringLiteral("Cash Flow Statement")), 200)
        ->OnGetDisplayText = line;
    Grid->AddColumn(QStringLiteral("colDeclaredBy"), QStringLiteral("DECLAREDBY"),
                    T(QStringLiteral("Declared By")))
        ->OnGetDisplayText = text(AccountsDeclaredTexts, "AccountsTable");
    Grid->AddColumn(QStringLiteral("colVatType"), QStringLiteral("VATTYPEID"),
                    T(QStringLiteral("Declaring VAT with GL batches")))
        ->OnGetDisplayText = [this](TGridColumn* c, int row, QString& out) {
        // Emptiness is tested before the conversion: a null would turn into 0 and read "Not in
        // Declaration", though nothing was chosen.
        const QVariant v = Grid->RowValue(row, c->FieldName());
        out = v.toString().isEmpty() ? QString() : AccountVatTypeText(v.toInt());
    };
    Grid->AddColumn(QStringLiteral("colId"), QStringLiteral("ID"), QStringLiteral("ID"))->SetVisible(false);
    Grid->AddColumn(QStringLiteral("colParentId"), QStringLiteral("PARENTID"), QStringLiteral("PARENTID"))
        ->SetVisible(false);
    // Country PL shows the two VAT columns and hides cash flow; FI hides all three. Without
    // Localization the code is empty, so cash flow shows and the VAT columns stay hidden.
    const QString country = Localization ? Localization->CountryCode() : QString();
    for (const char* polish : {"colDeclaredBy", "colVatType"})
        Grid->ColumnByName(QLatin1String(polish))->SetVisible(country == QLatin1String("PL"));
    Grid->ColumnByName(QStringLiteral("colCashFlow"))
        ->SetVisible(country != QLatin1String("FI") && country != QLatin1String("PL"));
    // Called last, when the columns and their visibility are complete.
    TfrmRegisterBase::FormCreate();
}

void TfrmAccountsTable::FormShow()
{
    Grid->FocusFirstColumn(0);
}

int TfrmAccountsTable::FocusedAccountId() const
{
    // Active is tested first, so a closed table gives 0 just as an empty one does.
    if (!tblAccounts->Active() || tblAccounts->RecordCount() == 0)
        return 0;
    return tblAccounts->FieldByName(QStringLiteral("ID"))->AsInteger();
}

// Runs the card for both adding and changing, then brings the list up to date. It rereads the
// table even after a cancel, and returns whether the card was saved.
bool TfrmAccountsTable::RunCard(TAccountCardRequest& request)
{
    if (!AccountCardRunner()) {
        Say(QStringLiteral("The account card is not available"));
        return false;
    }
    // The card writes the account itself, so that a refusal found at the write (the code taken or
    // the account deleted meanwhile) or a failed write keeps it open.
    int stored = 0;
    // The callback keeps the new id in a local variable, by reference. If SaveAccount throws,
    // stored stays 0.
    request.Write = [&stored](const TAccountValues& values) {
        stored = SaveAccount(*Data->database, values);
    };
    const bool saved = AccountCardRunner()(request);
    // The request belongs to the caller and outlives this call, while the callback refers to the
    // local stored; clearing it leaves no dangling reference behind.
    request.Write = nullptr;
    // Both tests are needed: a replaced runner may answer saved without having run Write, and then
    // there is no id to focus.
    if (saved && stored != 0)
        AfterChange(stored);
    else
        tblAccounts->Refresh(); // another workstation may have changed the chart meanwhile
    return saved;
}

void TfrmAccountsTable::AfterChange(int focusId)
{
    // The refresh has to come before Locate, because a newly added account is not among the rows
    // read earlier.
    tblAccounts->Refresh();
    tblAccounts->Locate(QStringLiteral("ID"), focusId);
    // Other windows' account lists show the change.
    if (Data->tblAccounts && Data->tblAccounts->Active())
        Data->tblAccounts->Refresh();
    // Closing and opening runs the query again. A dataset that is closed is left closed.
    if (Data->queAccounts && Data->queAccounts->Active()) {
        Data->queAccounts->Close();
        Data->queAccounts->Open();
    }
}

void TfrmAccountsTable::btnNewClick()
{
    if (!MayChange())
        return;
    // The defaults already describe an add: Adding is true, both locks are off and the values are
    // empty.
    TAccountCardRequest request;
    RunCard(request);
}

void TfrmAccountsTable::btnEditClick()
{
    if (!MayChange())
        return;
    if (tblAccounts->RecordCount() == 0) {
        Say(QStringLiteral("No accounts to edit"));
        return;
    }
    // The reserved account is passed over without a message, while an account with an empty code
    // gets one.
    const int id = FocusedAccountId();
    if (id == ReservedAccountId)
        return;
    if (tblAccounts->FieldByName(QStringLiteral("CODE"))->AsString().isEmpty()) {
        Say(QStringLiteral("Can not edit this record"));
        return;
    }
    TDatabase& db = *Data->database;
    TAccountCardRequest request;
    request.Adding = false;
    // The values come from the database and not from the grid row, which may be older than what
    // another workstation has stored.
    request.Values = LoadAccount(db, id);
    // Journal entries lock both the code and Detail / Summary. An account with no entries that is
    // still in use elsewhere locks only Detail / Summary, so its code can be changed.
    // IsAccountFree is asked only when there are no entries.
    const bool posted = CountAccountEntries(db, id) > 0;
    request.KindLocked = posted || !IsAccountFree(db, id);
    request.CodeLocked = posted;
    RunCard(request);
}

void TfrmAccountsTable::btnDelClick()
{
    if (!MayChange() || tblAccounts->RecordCount() == 0)
        return;
    const int id = FocusedAccountId();
    if (id == ReservedAccountId)
        return;
    const QString section = QLatin1String(TData::TranslationSection);
    const QString vat = Data->TranslateText(QStringLiteral("VAT_ACCOUNT_CODE"), QStringLiteral("#SYSTEM#"));
    Data->CodeListName = QLatin1String(CodeList::Accounts);
    // The lambda's result tells DeleteKeepingRow whether the row was really deleted. The
    // confirmation is passed on as a callback, so the delete routine decides when to ask.
    DeleteKeepingRow([&] {
        const TDeleteResult r =
            DeleteCodeListRecord(*Data->database, QLatin1String(CodeList::Accounts), id, vat, [&] {
                return ShowDialog(Data->TranslateText(QLatin1String(DeleteRecordTitle), section),
                                  Data->TranslateText(QLatin1String(DeleteRecordQuestion), section), 0,
                                  {Data->TranslateText(QStringLiteral("Yes"), section),
                                   Data->TranslateText(QStringLiteral("No"), section)}) != 2;
            });
        // Messages are shown whatever the outcome, so a refusal is explained too.
        for (const QString& message : r.Messages)
            ShowInMessageWindow(Data->TranslateText(message, section));
        return r.Outcome == TDeleteOutcome::Deleted;
    });
    if (Data->queAccounts && Data->queAccounts->Active()) {
        Data->queAccounts->Close();
        Data->queAccounts->Open();
    }
}

// Builds the whole report in code and sends it to one device. The on-screen order and column
// choice have no effect, because the rows come from a query of its own.
void TfrmAccountsTable::PrintChart(const QString& device, bool dialog, const QString& path)
{
    // Every account but the reserved row, in code order, with its texts in the window's language.
    TQuery rows(Data->database);
    const auto text = [this](const char* t) { return T(QLatin1String(t)); };
    // The translated texts go in as parameters, so a quote in a translation cannot break the
    // statement. The left join keeps accounts that have no statement line, and a type or kind
    // outside the listed values prints as a space. The 1 in the WHERE clause is the reserved
    // account's id and must agree with ReservedAccountId.
    rows.SetSQL(QStringLiteral(
        "SELECT A.CODE, A.NAME, CASE A.TYPEID WHEN 0 THEN :t0 WHEN 1 THEN :t1 WHEN 2 THEN :t2 WHEN 3 THEN "
        ":t3 "
        "ELSE ' ' END AS TYPETEXT, CASE A.ISPARENT WHEN 0 THEN :k0 WHEN 1 THEN :k1 ELSE ' ' END AS KINDTEXT, "
        "R.DESCRIPTION FROM ACCOUNTS A LEFT JOIN REPORTDESCS R ON R.ID = A.REPORTDESCID WHERE A.ID <> 1 "
        "ORDER BY A.CODE"));
    for (int i = 0; i < 4; ++i)
        rows.ParamByName(QStringLiteral("t%1").arg(i))->SetValue(text(AccountsTypeTexts[i]));
    for (int i = 0; i < 2; ++i)
        rows.ParamByName(QStringLiteral("k%1").arg(i))->SetValue(text(AccountsKindTexts[i]));
    rows.Open();

    TppReport report(QStringLiteral("rptChart"));
    report.AddPipeline(QStringLiteral("Accounts"), &rows);
    report.DataPipeline = QStringLiteral("Accounts");
    report.Page.Orientation = TppOrientation::Portrait;
    const QString headings[] = {T(QStringLiteral("Code")), T(QStringLiteral("Name")),
                                T(QStringLiteral("Type")), T(QStringLiteral("Detail / Summary")),
                                T(QStringLiteral("Balance Sheet / Income Statement"))};
    // Each column ends 1 unit before the next begins: 0 + 19 = 19 against 20, and 20 + 64 = 84
    // against 85. The last ends at 135 + 62 = 197, the length of the rules, so a change to one
    // width means shifting the columns after it. The headings, left, width and fields arrays are
    // read by the same index.
    const double left[] = {0, 20, 85, 110, 135};
    const double width[] = {19, 64, 24, 24, 62};
    const char* const fields[] = {"CODE", "NAME", "TYPETEXT", "KINDTEXT", "DESCRIPTION"};
    TppComponent* title = report.Title()->AddLabel(QStringLiteral("lblTitle"),
                                                   T(QStringLiteral("Chart of Accounts")), 0, 0, 120, 7);
    title->Font.Size = 14;
    title->Font.Bold = true;
    // The first page takes its headings from the title band and later pages from the page header;
    // printing both on page one would show them twice.
    report.PageHeader()->PrintOnFirstPage = false;
    for (TppBand* band : {report.Title(), report.PageHeader()}) {
        // The title band starts lower to clear the caption, which fills 0 to 7. There the rules
        // fall at 9 and 15 with the headings at 10; in the page header they fall at 1 and 7 with
        // the headings at 2.
        const double top = band == report.Title() ? 9 : 1;
        band->AddLine(QStringLiteral("lineTop"), 0, top, 197);
        for (int i = 0; i < 5; ++i)
            band->AddLabel(QStringLiteral("lblHead%1").arg(i), headings[i], left[i], top + 1, width[i]);
        band->AddLine(QStringLiteral("lineBottom"), 0, top + 6, 197);
    }
    for (int i = 0; i < 5; ++i)
        report.Detail()->AddDBText(QStringLiteral("txt%1").arg(i), QStringLiteral("Accounts"),
                                   QLatin1String(fields[i]), left[i], 0, width[i]);
    TppBand* footer = report.PageFooter();
    footer->AddLine(QStringLiteral("lineFooter"), 0, 0, 197);
    footer->AddLabel(QStringLiteral("lblCompany"), Data->GetCompanyName(), 0, 1, 90);
    footer->Add(TppComponentKind::SystemVariable, QStringLiteral("varPage"), 90, 1, 20, 4.5);
    // The right-aligned date ends at 150 + 47 = 197, level with the footer rule.
    footer->AddLabel(QStringLiteral("lblDate"), DateTimeToStr(Now()), 150, 1, 47)->Alignment =
        TppAlignment::Right;

    report.DeviceType = device;
    report.ShowPrintDialog = dialog;
    report.Copies = 1;
    report.TextFileName = path;
    // This depends on the device alone, so a PDF written through PrintChartToFile asks to be
    // opened as well; a JPEG does not. The path is empty for printer and screen.
    report.OpenFileAfterWrite = device == ppDevice::PDF;
    report.Print();
}

void TfrmAccountsTable::PrintChartToFile(const QString& device, const QString& path)
{
    PrintChart(device, false, path);
}

void TfrmAccountsTable::ToolbarButton9710Click()
{
    PrintChart(ppDevice::Printer, true);
}

void TfrmAccountsTable::dxBarButton1Click()
{
    PrintChart(ppDevice::Printer, false);
}

void TfrmAccountsTable::ToolbarButton9711Click()
{
    PrintChart(ppDevice::Screen, true);
}

void TfrmAccountsTable::dxBarButton3Click()
{
    // The name is worked out at each click, so a window left open overnight uses the new day's
    // date.
    PrintChart(ppDevice::PDF, false, QDir(DesktopFolder()).filePath(DatedFileName(QStringLiteral(".pdf"))));
}

void TfrmAccountsTable::dxBarButton2Click()
{
    PrintChart(ppDevice::JPEG, false, QDir(DesktopFolder()).filePath(DatedFileName(QStringLiteral(".jpg"))));
}
