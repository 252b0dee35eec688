// The data module's events on its shared tables, which keep rows consistent whichever window edits
// them, and its small shared routines.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uMath.h"

#include <cmath>

namespace {

// An amount in one currency column clears the other: a line is either a debit or a credit.
void ClearOtherSide(TField* field, const char* other)
{
    if (field->IsNull() || field->AsFloat() == 0)
        return;
    field->DataSet()->FieldByName(QLatin1String(other))->SetAsFloat(0);
}

} // namespace

// The journal lines' events as the data module binds them, each with the handler a window chained.
// Their own types let CheckBoundEvents tell them from a handler a window assigned over them.
struct TData::TEntriesBeforePost {
    TData* Module;
    std::function<void(TDataSet*)> Chained;
    void operator()(TDataSet* ds) const
    {
        // A post whose AfterPost lost the rule is refused before anything is written.
        Module->CheckBoundEvents();
        if (Chained)
            Chained(ds);
        Module->tblEntriesBeforePost(ds);
    }
};

struct TData::TEntriesAfterPost {
    TData* Module;
    std::function<void(TDataSet*)> Chained;
    void operator()(TDataSet* ds) const
    {
        // A new line's ID is numbered by its insert, after BeforePost: the line then takes it as its
        // FIRSTID at once, so no line is left with FIRSTID 0 (even when BeforePost lost the rule).
        TField* firstId = ds->FieldByName(QStringLiteral("FIRSTID"));
        if ((firstId->IsNull() || firstId->AsInteger() == 0) &&
            ds->FieldByName(QStringLiteral("ID"))->AsInteger() > 0) {
            ds->Edit();
            Module->tblEntriesBeforePost(ds);
            ds->Post();
        }
        Module->CheckBoundEvents();
        if (Chained)
            Chained(ds);
    }
};

void TData::BindTableEvents()
{
    if (!tblEntries->FindField(QStringLiteral("SHOWPAID")))
        tblEntries->AddCalcField(QStringLiteral("SHOWPAID"), TFieldType::ftInteger);
    tblEntries->BeforePost = TEntriesBeforePost{this, {}};
    tblEntries->AfterPost = TEntriesAfterPost{this, {}};
    tblEntries->OnCalcFields = [this](TDataSet* ds) { tblEntriesCalcFields(ds); };
    // The data fields exist once the table is open; they stay across later opens.
    tblEntries->AfterOpen = [](TDataSet* ds) {
        if (TField* debit = ds->FindField(QStringLiteral("DEBITCURRENCY")))
            debit->OnValidate = [](TField* f) { ClearOtherSide(f, "CREDITCURRENCY"); };
        if (TField* credit = ds->FindField(QStringLiteral("CREDITCURRENCY")))
            credit->OnValidate = [](TField* f) { ClearOtherSide(f, "DEBITCURRENCY"); };
    };
    tblIPayments->AfterInsert = [this](TDataSet* ds) { tblIPaymentsAfterInsert(ds); };
    tblCPayments->AfterInsert = [this](TDataSet* ds) { tblCPaymentsAfterInsert(ds); };
}

void TData::ChainEntriesBeforePost(std::function<void(TDataSet*)> handler)
{
    CheckBoundEvents();
    tblEntries->BeforePost = TEntriesBeforePost{this, std::move(handler)};
}

void TData::ChainEntriesAfterPost(std::function<void(TDataSet*)> handler)
{
    CheckBoundEvents();
    tblEntries->AfterPost = TEntriesAfterPost{this, std::move(handler)};
}

void TData::CheckBoundEvents() const
{
    if (!tblEntries->BeforePost.target<TEntriesBeforePost>() ||
        !tblEntries->AfterPost.target<TEntriesAfterPost>())
        throw EDatabaseFailure(QStringLiteral("tblEntries: a window replaced the data module's FIRSTID rule; "
                                              "chain its handler with ChainEntriesBeforePost or "
                                              "ChainEntriesAfterPost"));
}

// A line's lasting identity is its first ID: later copies of the line keep it.
void TData::tblEntriesBeforePost(TDataSet* dataSet)
{
    TField* firstId = dataSet->FieldByName(QStringLiteral("FIRSTID"));
    if (firstId->IsNull() || firstId->AsInteger() == 0)
        firstId->SetAsInteger(dataSet->FieldByName(QStringLiteral("ID"))->AsInteger());
}

void TData::tblEntriesCalcFields(TDataSet* dataSet)
{
    dataSet->FieldByName(QStringLiteral("SHOWPAID"))
        ->SetAsInteger(dataSet->FieldByName(QStringLiteral("TAXENTRY"))->AsBoolean() ? 1 : 0);
}

// New rows stay within the table's filter (bank: CASHID=0, cash: BANKID=0).
void TData::tblIPaymentsAfterInsert(TDataSet* dataSet)
{
    dataSet->FieldByName(QStringLiteral("cashid"))->SetAsInteger(0);
}

void TData::tblCPaymentsAfterInsert(TDataSet* dataSet)
{
    dataSet->FieldByName(QStringLiteral("BANKID"))->SetAsInteger(0);
    dataSet->FieldByName(QStringLiteral("DATE"))->SetAsDateTime(Date());
}

void TData::ConnectDatabase()
{
    try {
        SetSessionActive(true);
    } catch (const Exception& e) {
        // The open step that follows reports it; the start-up then skips the user login.
        qWarning().noquote() << "Connecting the company database failed:" << e.Message();
        if (Hooks.DatabaseUnavailable)
            Hooks.DatabaseUnavailable();
    }
}

QString TData::GetWindowsUserName()
{
    const QString name = UserName();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

TData::TCountryInfo TData::GetCountryInfo(int countryId)
{
    try {
        return ::GetCountryInfo(*database, countryId, Localization ? Localization->CountryCode() : QString());
    } catch (const Exception& e) {
        // A country that cannot be read is shown as none (Id -1), as an unknown id is; logged.
        qWarning().noquote() << "Reading a country failed:" << e.ClassName() << e.Message();
        return {};
    }
}

void TData::AllocateSplitSums(TDataSet* projects, TDataSet* expenses, const QString& filter,
                              double projectSum, double expenseSum, double amount)
{
    // Shares are whole cents of the amount (ties to even); project rows carry them negated.
    auto allocate = [&](TDataSet* table, bool negate) {
        if (!table || !table->Active())
            return;
        table->SetFilter(filter);
        table->SetFiltered(true);
        table->First();
        while (!table->Eof()) {
            const double share =
                double(Round(amount * table->FieldByName(QStringLiteral("PERCENT"))->AsFloat())) / 100;
            table->Edit();
            table->FieldByName(QStringLiteral("SUMMA"))->SetAsFloat(negate ? -share : std::fabs(share));
            table->Post();
            table->Next();
        }
    };
    if (projectSum != 0)
        allocate(projects, true);
    if (expenseSum != 0)
        allocate(expenses, false);
}
