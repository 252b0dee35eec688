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

void TData::BindTableEvents()
{
    if (!tblEntries->FindField(QStringLiteral("SHOWPAID")))
        tblEntries->AddCalcField(QStringLiteral("SHOWPAID"), TFieldType::ftInteger);
    tblEntries->BeforePost = [this](TDataSet* ds) { tblEntriesBeforePost(ds); };
    // A new line's ID is numbered by its insert, after BeforePost: the line then takes it as its
    // FIRSTID at once, so no line is left with FIRSTID 0.
    tblEntries->AfterPost = [this](TDataSet* ds) {
        TField* firstId = ds->FieldByName(QStringLiteral("FIRSTID"));
        if ((firstId->IsNull() || firstId->AsInteger() == 0) &&
            ds->FieldByName(QStringLiteral("ID"))->AsInteger() > 0) {
            ds->Edit();
            tblEntriesBeforePost(ds);
            ds->Post();
        }
    };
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
    TCountryInfo info;
    try {
        queCheck->Close();
        queCheck->SetSQL(QStringLiteral("select * from combo where autoinc = :id and type like 'country'"));
        queCheck->ParamByName(QStringLiteral("id"))->SetAsInteger(countryId);
        queCheck->Open();
        if (!queCheck->IsEmpty()) {
            info.Id = queCheck->FieldByName(QStringLiteral("autoinc"))->AsInteger();
            info.Name = queCheck->FieldByName(QStringLiteral("value1"))->AsString();
            info.Code = queCheck->FieldByName(QStringLiteral("code"))->AsString().trimmed().toUpper();
            info.IsEU = Round(queCheck->FieldByName(QStringLiteral("valuefloat"))->AsFloat()) == 1;
        }
    } catch (const Exception& e) {
        qWarning().noquote() << "Reading a country failed:" << e.Message();
    }
    queCheck->Close();
    info.IsHomeCountry = Localization && info.Code == Localization->CountryCode();
    return info;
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
