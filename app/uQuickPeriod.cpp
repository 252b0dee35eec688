/*
 * Keeps 21 numbered date presets and ties a drop-down of them to date fields in both directions.
 * ComputeDates fills the presets from the current day and the financial years in PERIODS; the
 * constructor runs it once, and RefreshDay runs it again when the day has changed. FillChoices
 * lists the enabled presets of a context, ApplyChoice copies the chosen preset into the fields,
 * and SyncChoice goes the other way and selects the preset that matches the fields. Mode decides
 * which fields take part, and SyncChoice does nothing while SyncEnabled is false.
 */
#include "app/uQuickPeriod.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"

namespace {

// The captions before the financial years are read (and when the company has none).
const char* const DefaultCaptions[TQuickPeriod::PresetCount] = {
    "Today",
    "Yesterday",
    "Current month",
    "Last month",
    "Month before last month",
    "Current year",
    "Last year",
    "End of last month",
    "End of last year",
    "End of year before last year",
    "Last 12 months",
    "Year before last year",
    "Compare periods",
    "Compare periods",
    "Month before last month and last month",
    "Current year (compare)",
    "Compare dates",
    "Compare dates",
    "Last month",
    "Last year",
    "Year before last year",
};

// Ids are preset numbers in the order the drop-down shows them. An initializer_list does not own
// its elements; it works here because the table below is static and keeps them alive.
struct TContextChoices {
    const char* Name;
    const char* EmptyText;
    std::initializer_list<int> Ids;
};

// BALANCE uses 18, 19 and 20, which hold the same dates as 7, 8 and 9 under other captions.
const TContextChoices Contexts[] = {
    {"GENERAL-DATE", "Date:", {0, 7, 8, 9}},         {"GENERAL-PERIOD", "Period:", {2, 3, 5, 6, 11}},
    {"GENERAL-PERIOD-EINVOICES", "Period:", {2, 3}}, {"PROFIT", "Period:", {3, 5, 15, 6, 11, 14, 13}},
    {"USERREPORT", "Period:", {5, 12, 6, 13}},       {"CASHFLOWREPORT-GENERAL", "Period:", {5, 6, 11}},
    {"CASHFLOWREPORT-COMPARE", "Period:", {15, 13}}, {"BALANCE", "Date:", {0, 17, 18, 19, 20, 16}},
};

// EndOfTheMonth carries the last moment of the day; cutting the time lets the result equal a plain
// date in the Sync methods.
TDateTime LastDayOfMonth(TDateTime date)
{
    return DateOf(EndOfTheMonth(date));
}

// Raises on unreadable text. ComputeDates catches that, and the presets not yet reached keep their
// defaults.
TDateTime ReadDate(const QVariant& value)
{
    TDateTime date = 0;
    if (!TryIsoTextToDateTime(value.toString(), date))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(value.toString()));
    return DateOf(date);
}

} // namespace

TQuickPeriod::TQuickPeriod(unsigned char mode, TDatabase* database, std::function<TDateTime()> clock)
    : Mode(mode), FDatabase(database), FClock(std::move(clock))
{
    // With neither a database passed in nor the global one, LoadFinancialYears returns at once and
    // the year presets stay at today.
    if (!FDatabase && Data)
        FDatabase = Data->database;
    Today = DateOf(FClock ? FClock() : Now());
    // ComputeDates writes into Presets by index, so the entries must exist first.
    BuildPresets();
    ComputeDates();
}

QString TQuickPeriod::Translate(const QString& text) const
{
    return Data ? Data->TranslateText(text, Section) : text;
}

// On an unknown context ids and emptyText are left untouched, so the caller must look at the
// result first.
bool TQuickPeriod::ContextChoices(const QString& context, std::vector<int>& ids, QString& emptyText)
{
    for (const TContextChoices& c : Contexts)
        if (context.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            ids.assign(c.Ids.begin(), c.Ids.end());
            emptyText = QLatin1String(c.EmptyText);
            return true;
        }
    return false;
}

// A year from July 2023 to June 2024 gives "2023/24", a calendar year just "2024". The two-digit
// padding turns 2100 into "00".
QString TQuickPeriod::YearText(TDateTime start, TDateTime finish)
{
    QString text = QString::number(YearOf(start));
    if (YearOf(finish) != YearOf(start))
        text += QStringLiteral("/%1").arg(YearOf(finish) % 100, 2, 10, QLatin1Char('0'));
    return text;
}

void TQuickPeriod::BuildPresets()
{
    Presets.assign(PresetCount, TPeriodData{});
    for (int i = 0; i < PresetCount; ++i) {
        TPeriodData& p = Presets[size_t(i)];
        p.Id = i;
        p.Caption = Translate(QLatin1String(DefaultCaptions[i]));
        // Every date starts as today, so a preset whose financial year cannot be read still holds
        // a usable date.
        p.FromDate = p.ToDate = p.FromDate2 = p.ToDate2 = p.Date1 = p.Date2 = Today;
    }
}

void TQuickPeriod::Disable(std::initializer_list<int> ids)
{
    for (int id : ids)
        Presets[size_t(id)].Enabled = false;
}

void TQuickPeriod::ComputeDates()
{
    auto& p = Presets;
    const TDateTime t = Today;
    p[0].FromDate = p[0].ToDate = p[0].Date1 = t;
    p[1].FromDate = p[1].ToDate = p[1].Date1 = t - 1;
    p[2].FromDate = DateOf(StartOfTheMonth(t));
    p[2].ToDate = t;
    // IncMonth stops at the last day of a shorter month: one month back from 31 March is 28 or 29
    // February, so the month found is right on any day.
    const TDateTime lastMonth = IncMonth(t, -1), monthBefore = IncMonth(t, -2);
    p[3].FromDate = DateOf(StartOfTheMonth(lastMonth));
    p[3].ToDate = LastDayOfMonth(lastMonth);
    p[4].FromDate = DateOf(StartOfTheMonth(monthBefore));
    p[4].ToDate = LastDayOfMonth(monthBefore);
    for (int id : {7, 18})
        p[size_t(id)].FromDate = p[size_t(id)].ToDate = p[size_t(id)].Date1 = LastDayOfMonth(lastMonth);
    p[10].FromDate = IncMonth(t, -12);
    p[10].ToDate = t;
    // "Current year" is today's until a financial year says otherwise, so that it follows the day.
    p[5].FromDate = p[5].ToDate = t;
    // The financial years must be loaded before the compare presets below, which copy presets 5, 6
    // and 11.
    try {
        LoadFinancialYears();
    } catch (...) {
        // The dates read so far and the defaults stand.
    }
    // A compare preset: its first period from one preset, its second from another.
    auto compare = [&p](int id, int first, int second) {
        p[size_t(id)].FromDate = p[size_t(first)].FromDate;
        p[size_t(id)].ToDate = p[size_t(first)].ToDate;
        p[size_t(id)].FromDate2 = p[size_t(second)].FromDate;
        p[size_t(id)].ToDate2 = p[size_t(second)].ToDate;
    };
    compare(12, 6, 5);
    compare(13, 11, 6);
    compare(14, 4, 3);
    // Both periods start as the current year, then the next two lines move the first one back 12
    // months. On 15 May 2024, with a calendar year, that sets 1 January to 15 May 2023 against the
    // same days of 2024.
    compare(15, 5, 5);
    p[15].FromDate = DateOf(IncMonth(p[5].FromDate, -12));
    p[15].ToDate = DateOf(IncMonth(p[5].ToDate, -12));
    p[16].Date1 = p[9].Date1;
    p[16].Date2 = p[8].Date1;
    p[17].Date1 = p[8].Date1;
    p[17].Date2 = t;
}

void TQuickPeriod::LoadFinancialYears()
{
    if (!FDatabase)
        return;
    auto& p = Presets;
    const QString today = DateToIsoText(Today);
    const auto current = FDatabase->ExecuteRows(
        QStringLiteral("select ID, START from PERIODS where START <= :T and FINISH >= :T"), {today});
    // -1 means that no period holds today.
    qint64 currentId = -1;
    if (!current.empty()) {
        p[5].FromDate = ReadDate(current.front().value(1));
        // The current year ends at today, not at the period's FINISH.
        p[5].ToDate = Today;
        currentId = current.front().value(0).toLongLong();
    }
    const auto years = FDatabase->ExecuteRows(
        QStringLiteral("select ID, START, FINISH, TRANSACTIONID from PERIODS order by START"));
    if (years.empty()) {
        // The choices that need an earlier year go away, while presets 5 and 15 remain and count
        // from today. Returning here also keeps the default captions.
        Disable({6, 8, 19, 11, 9, 20, 12, 13, 16});
        return;
    }
    // When no period holds today, the one with the latest START serves as the point to count back
    // from, and preset 5 stays at today.
    if (currentId < 0)
        currentId = years.back().value(0).toLongLong();
    int row = -1;
    for (int i = 0; i < int(years.size()); ++i)
        if (years[size_t(i)].value(0).toLongLong() == currentId)
            row = i;
    // FY-1 (offset 1) and FY-2 (offset 2): the year's period preset and its two year-end presets;
    // a missing or an archived year takes its own choices away.
    auto readYear = [&](int offset, int period, std::initializer_list<int> ends,
                        std::initializer_list<int> missing, std::initializer_list<int> archived) {
        // Rows are sorted by START, so row 0 is the oldest year and has none before it.
        if (row < offset)
            return Disable(missing);
        const QVariantList& y = years[size_t(row - offset)];
        p[size_t(period)].FromDate = ReadDate(y.value(1));
        p[size_t(period)].ToDate = ReadDate(y.value(2));
        for (int id : ends)
            p[size_t(id)].FromDate = p[size_t(id)].ToDate = p[size_t(id)].Date1 = p[size_t(period)].ToDate;
        // The dates are already set at this point, so an archived year still feeds the compare
        // presets that stay enabled.
        if (y.value(3).toInt() > 0)
            Disable(archived);
    };
    if (row >= 0) {
        // An archived last year loses only its own choices 6, 8 and 19, while a missing one also
        // takes the comparisons 12, 13 and 16 with it. For the year before, both lists name the
        // same presets.
        readYear(1, 6, {8, 19}, {6, 8, 12, 13, 16, 19}, {6, 8, 19});
        readYear(2, 11, {9, 20}, {11, 9, 20, 13, 16}, {11, 9, 13, 16, 20});
    }
    const QString y1 = YearText(p[6].FromDate, p[6].ToDate), y2 = YearText(p[11].FromDate, p[11].ToDate);
    auto format = [this](const char* text, const QString& a, const QString& b = {}) {
        QString s = Translate(QLatin1String(text));
        // The translated text must keep one %s for each value given. The first is replaced before
        // the second is searched for, so the values go in from left to right.
        s.replace(s.indexOf(QLatin1String("%s")), 2, a);
        if (!b.isNull())
            s.replace(s.indexOf(QLatin1String("%s")), 2, b);
        return s;
    };
    p[6].Caption = format("Year %s", y1);
    p[12].Caption = format("%s and current year", y1);
    p[13].Caption = format("%s and %s", y2, y1);
    p[11].Caption = format("Year %s", y2);
    p[8].Caption = format("End of %s", y1);
    p[19].Caption = format("Year %s", y1);
    p[9].Caption = format("End of %s", y2);
    p[20].Caption = format("Year %s", y2);
    p[16].Caption = format("%s and %s", y2, y1);
    p[17].Caption = Translate(QStringLiteral("Today (compare)"));
}

void TQuickPeriod::FillChoices(const QString& context)
{
    if (!Combo)
        return;
    Context = context;
    // Cleared before the context is looked up, so an unknown context leaves an empty list and
    // ApplyChoice then changes no field.
    Combo->ClearItems();
    std::vector<int> ids;
    QString emptyText;
    if (!ContextChoices(context, ids, emptyText))
        return;
    Combo->SetEmptyText(Translate(emptyText));
    // Each item carries its preset number as value, because its position says nothing about it:
    // the first item of "PROFIT" is preset 3.
    for (int id : ids)
        if (Presets[size_t(id)].Enabled)
            Combo->AddItem(Presets[size_t(id)].Caption, id);
}

// A window left open past midnight gets new dates this way; ApplyChoice and SyncChoice call it
// before they read a preset.
void TQuickPeriod::RefreshDay()
{
    const TDateTime today = DateOf(FClock ? FClock() : Now());
    if (today != Today) {
        Today = today;
        ComputeDates();
    }
}

// -1 stands for no selection and for a failing drop-down alike.
int TQuickPeriod::ChosenValue() const
{
    try {
        const int index = Combo->ItemIndex();
        return index < 0 ? -1 : Combo->ItemValue(index);
    } catch (...) {
        return -1;
    }
}

// A value that is not in the list clears the selection, just as -1 does.
void TQuickPeriod::Select(int value)
{
    try {
        int index = -1;
        if (value >= 0)
            for (int i = 0; i < Combo->ItemCount() && index < 0; ++i)
                if (Combo->ItemValue(i) == value)
                    index = i;
        Combo->SetItemIndex(index);
    } catch (...) {
        try {
            Combo->SetItemIndex(-1);
        } catch (...) {
        }
    }
}

// A value below 1, such as the empty date 0, counts as no date, and so does a missing edit.
bool TQuickPeriod::HasDate(const TQuickPeriodDateEdit* edit)
{
    return edit && edit->Date() >= 1;
}

void TQuickPeriod::ApplyChoice()
{
    RefreshDay();
    const bool items = Combo && Combo->ItemCount() > 0;
    const int v = items ? ChosenValue() : -1;
    // The range test keeps a foreign item value from indexing past Presets.
    if (v >= 0 && v < PresetCount) {
        const TPeriodData& p = Presets[size_t(v)];
        switch (Mode) {
        case OneDate:
            if (DateEdit)
                DateEdit->SetDate(p.Date1);
            break;
        case OnePeriod:
            if (FromEdit && ToEdit) {
                FromEdit->SetDate(p.FromDate);
                ToEdit->SetDate(p.ToDate);
            }
            break;
        case TwoPeriods:
            if (FromEdit && ToEdit && From2Edit && To2Edit) {
                FromEdit->SetDate(p.FromDate);
                ToEdit->SetDate(p.ToDate);
                // The second period is cleared first, so a preset with one period leaves no dates
                // from an earlier comparison.
                From2Edit->Clear();
                To2Edit->Clear();
                if (v >= 12 && v <= 15) {
                    From2Edit->SetDate(p.FromDate2);
                    To2Edit->SetDate(p.ToDate2);
                }
            }
            break;
        case TwoDates:
            if (DateEdit && Date2Edit) {
                DateEdit->SetDate(p.Date1);
                Date2Edit->Clear();
                if (v == 16 || v == 17)
                    Date2Edit->SetDate(p.Date2);
            }
            break;
        }
    }
    // Relies on the order of the mode values. It also applies when nothing was chosen.
    if (Mode <= TwoPeriods)
        SyncEnabled = true;
}

void TQuickPeriod::SyncDate()
{
    if (!Combo || !HasDate(DateEdit))
        return;
    DateCache = DateOf(DateEdit->Date());
    // The first match decides. The time was cut off above, since presets hold whole days.
    for (int id : {0, 1, 7, 18, 8})
        if (Presets[size_t(id)].Date1 == DateCache)
            return Select(id);
    Select(-1);
}

void TQuickPeriod::SyncPeriod()
{
    if (!Combo || !HasDate(FromEdit) || !HasDate(ToEdit))
        return;
    FromCache = DateOf(FromEdit->Date());
    ToCache = DateOf(ToEdit->Date());
    // Tested first because other presets can cover the same single day: on the first of a month,
    // preset 2 also runs from today to today.
    if (FromCache == Today && ToCache == Today)
        return Select(0);
    for (int id : {1, 2, 3, 5, 6, 10, 11})
        if (Presets[size_t(id)].FromDate == FromCache && Presets[size_t(id)].ToDate == ToCache)
            return Select(id);
    Select(-1);
}

void TQuickPeriod::SyncChoice()
{
    if (!SyncEnabled)
        return;
    RefreshDay();
    const bool items = Combo && Combo->ItemCount() > 0;
    switch (Mode) {
    case OneDate:
        SyncDate();
        break;
    case OnePeriod:
        SyncPeriod();
        break;
    case TwoPeriods:
        if (!items || !FromEdit || !ToEdit || !From2Edit || !To2Edit)
            return;
        // A second period in hidden fields is ignored, and the first is then matched alone.
        if (HasDate(From2Edit) && HasDate(To2Edit) && (From2Edit->Visible() || To2Edit->Visible())) {
            for (int id : {12, 13}) {
                const TPeriodData& p = Presets[size_t(id)];
                if (FromEdit->Date() == p.FromDate && ToEdit->Date() == p.ToDate &&
                    From2Edit->Date() == p.FromDate2 && To2Edit->Date() == p.ToDate2)
                    return Select(id);
            }
            // Returning here keeps SyncPeriod from matching the first period alone and selecting a
            // preset without a comparison.
            return Select(-1);
        }
        SyncPeriod();
        break;
    case TwoDates:
        if (!items || !DateEdit || !Date2Edit)
            return;
        if (HasDate(Date2Edit)) {
            // A second date without a first matches no preset, so the choice is cleared.
            if (!HasDate(DateEdit))
                return Select(-1);
            DateCache = DateOf(DateEdit->Date());
            Date2Cache = DateOf(Date2Edit->Date());
            for (int id : {16, 17})
                if (Presets[size_t(id)].Date1 == DateCache && Presets[size_t(id)].Date2 == Date2Cache)
                    return Select(id);
            return Select(-1);
        }
        SyncDate();
        break;
    }
}
