#pragma once
// TQuickPeriod: the ready date and period choices beside a report window's date edits ("Today",
// "Last month", "Compare periods", ...). Choosing an entry fills the edits; editing the dates selects
// the entry that matches them, or none. The financial-year choices come from PERIODS: FY is the year
// holding today (else the latest year), FY-1 and FY-2 the years before it; an archived year's
// choices are not offered.
//
// The picker sees the report window's combo box and date edits through the small interfaces below,
// so it needs no window; the report windows adapt their controls to them.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

// The drop-down of the choices: items carry a caption and a value (the preset's id).
class TQuickPeriodCombo {
public:
    virtual ~TQuickPeriodCombo() = default;
    virtual void ClearItems() = 0;
    virtual void SetEmptyText(const QString& text) = 0;
    virtual void AddItem(const QString& caption, int value) = 0;
    virtual int ItemCount() const = 0;
    virtual int ItemValue(int index) const = 0;
    // -1: nothing selected.
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int index) = 0;
};

// A date edit: EmptyDate (or any value below 1) when it holds no date.
class TQuickPeriodDateEdit {
public:
    virtual ~TQuickPeriodDateEdit() = default;
    virtual TDateTime Date() const = 0;
    virtual void SetDate(TDateTime date) = 0;
    virtual void Clear() = 0;
    virtual bool Visible() const = 0;
};

struct TPeriodData {
    int Id = 0;
    QString Caption;
    TDateTime FromDate = 0, ToDate = 0;   // the period (modes 1 and 3)
    TDateTime FromDate2 = 0, ToDate2 = 0; // the second period (compare presets of mode 3)
    TDateTime Date1 = 0;                  // the date (mode 0), the first date of mode 2
    TDateTime Date2 = 0;                  // the second date (compare presets of mode 2)
    bool Enabled = true;
};

class TQuickPeriod {
public:
    enum TMode : unsigned char { OneDate = 0, OnePeriod = 1, TwoDates = 2, TwoPeriods = 3 };
    static constexpr int PresetCount = 21;

    // Reads the financial years of database (the data module's when nullptr); today comes from
    // clock (the date of Now() when empty), without its time.
    TQuickPeriod(unsigned char mode, TDatabase* database = nullptr, std::function<TDateTime()> clock = {});

    TDateTime Today = 0;
    TDateTime FromCache = 0, ToCache = 0, DateCache = 0, Date2Cache = 0;
    unsigned char Mode;
    std::vector<TPeriodData> Presets;
    QString Context;
    QString Section = QStringLiteral("Main");
    bool SyncEnabled = true;

    TQuickPeriodCombo* Combo = nullptr;
    TQuickPeriodDateEdit* FromEdit = nullptr;
    TQuickPeriodDateEdit* ToEdit = nullptr;
    TQuickPeriodDateEdit* DateEdit = nullptr;
    TQuickPeriodDateEdit* From2Edit = nullptr;
    TQuickPeriodDateEdit* To2Edit = nullptr;
    TQuickPeriodDateEdit* Date2Edit = nullptr;

    // Fills the combo with the enabled choices of a context ("GENERAL-DATE", "GENERAL-PERIOD",
    // "GENERAL-PERIOD-EINVOICES", "PROFIT", "USERREPORT", "CASHFLOWREPORT-GENERAL",
    // "CASHFLOWREPORT-COMPARE", "BALANCE"; any case). An unknown context leaves it empty.
    void FillChoices(const QString& context);
    // After the user chose an entry: fills the edits of the mode and sets SyncEnabled again.
    void ApplyChoice();
    // After a date edit changed, and when the window is shown: selects the matching entry.
    void SyncChoice();

    void BuildPresets();
    void ComputeDates();
    void LoadFinancialYears();

    // The preset ids a context offers, in order, and its combo's empty-state text; false when the
    // context is unknown.
    static bool ContextChoices(const QString& context, std::vector<int>& ids, QString& emptyText);
    // "2013" for a calendar year, "2013/14" for one that ends in another year.
    static QString YearText(TDateTime start, TDateTime finish);

private:
    QString Translate(const QString& text) const;
    void RefreshDay();
    int ChosenValue() const;
    void Select(int value);
    void SyncDate();
    void SyncPeriod();
    void Disable(std::initializer_list<int> ids);
    static bool HasDate(const TQuickPeriodDateEdit* edit);

    TDatabase* FDatabase;
    std::function<TDateTime()> FClock;
};
