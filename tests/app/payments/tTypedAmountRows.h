#pragma once
// The amounts a user types into a payment window's amount, prepayment and open-item amount fields,
// in Estonian and in English number settings, with what the window keeps of each: the amount in
// whole cents, or the refusal the number fields give, naming the field. The boundary rows are the
// journal's limit itself, the half cent past it and the first whole amount past it, and the half
// cents that round up.

#include "ledger/uJournalSave.h"
#include "payments/fPaymentWindow.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBControls.h"
#include "tests/support/tGridKeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <QTest>
#include <vector>

enum class TTypedRefusal { None, NoNumber, Ambiguous, TooLarge };

struct TTypedAmountRow {
    const char* Typed;
    bool English;
    double Kept; // the amount taken (TTypedRefusal::None)
    TTypedRefusal Refusal = TTypedRefusal::None;
};

inline const std::vector<TTypedAmountRow>& TypedAmountRows()
{
    using R = TTypedRefusal;
    static const std::vector<TTypedAmountRow> rows = {
        // Estonian: a decimal comma, blanks group thousands, a point only ever a decimal mark.
        {"12,345", false, 12.35},
        {"1.234,50", false, 1234.5},
        {"12 000,00", false, 12000},
        {"abc", false, 0, R::NoNumber},
        {"NaN", false, 0, R::NoNumber},
        {"1e300", false, 0, R::TooLarge},
        {"-0", false, 0},
        {"999999999999,99", false, 999999999999.99},
        {"999999999999,995", false, 0, R::TooLarge},
        {"1000000000000", false, 0, R::TooLarge},
        {"0,005", false, 0.01},
        {"2.675", false, 2.68},
        // English: a decimal point, commas group thousands; one comma before three digits may be either.
        {"12,345", true, 0, R::Ambiguous},
        {"1.234,50", true, 1234.5},
        {"12,000.00", true, 12000},
        {"abc", true, 0, R::NoNumber},
        {"inf", true, 0, R::NoNumber},
        {"1e300", true, 0, R::TooLarge},
        {"-0", true, 0},
        {"999999999999.99", true, 999999999999.99},
        {"999999999999.995", true, 0, R::TooLarge},
        {"1000000000000", true, 0, R::TooLarge},
        {"0.005", true, 0.01},
        {"2.675", true, 2.68},
    };
    return rows;
}

// The refusal of a row as the field named shows it ("Amount", "Prepayment", "Line 2, Amount").
inline QString TypedAmountRefusal(const TTypedAmountRow& row, const QString& field)
{
    const QString typed = QLatin1String(row.Typed);
    switch (row.Refusal) {
    case TTypedRefusal::NoNumber:
        return field + QStringLiteral(": \"") + typed + QStringLiteral("\" is not a number");
    case TTypedRefusal::Ambiguous: // "12,345" in English
        return field + QStringLiteral(": \"") + typed +
               QStringLiteral("\" may mean 12345 or 12.345; please type the one you mean");
    case TTypedRefusal::TooLarge:
        return field + QStringLiteral(": ") + QLatin1String(JournalSaveText::AmountTooLarge);
    case TTypedRefusal::None:
        break;
    }
    return {};
}

// Puts the number settings back as they were when it goes, also after a failed assertion.
class TNumberSettingsKept {
public:
    TNumberSettingsKept() : FSaved(FormatSettings()) {}
    ~TNumberSettingsKept() { FormatSettings() = FSaved; }
    TNumberSettingsKept(const TNumberSettingsKept&) = delete;
    TNumberSettingsKept& operator=(const TNumberSettingsKept&) = delete;

private:
    TFormatSettings FSaved;
};

// The number settings of an English or an Estonian installation.
inline void UseNumberSettings(bool english)
{
    CountryFormatSettings(english ? QStringLiteral("UK") : QStringLiteral("EE"), FormatSettings());
}

// Focuses a field as a user does, by a click in the active window. A field left on the way may send the
// focus elsewhere (the cash payment's partner field sends it to the notes once a partner and an
// amount are set); the user then clicks the field again. What the field that was left says meanwhile
// is said on the way, before anything is typed.
inline void FocusField(QLineEdit* field)
{
    field->window()->activateWindow();
    QCoreApplication::processEvents();
    for (int click = 0; click < 2 && !field->hasFocus(); ++click) {
        field->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(field->hasFocus()) << field->objectName().toStdString() << " takes no focus";
}

// Types into a field as a user does: the field focused, its text selected, the keys (they reach only
// the field that has the focus), then the key that leaves it.
inline void TypeIntoField(QLineEdit* field, const QString& text, Qt::Key leave = Qt::Key_Tab)
{
    FocusField(field);
    if (!field->hasFocus())
        return;
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, leave);
    QCoreApplication::processEvents();
}

// Every row typed into the window's amount and prepayment fields and into the Amount cell of the
// open item paidId (a payment being entered, the item listed, of the amount the window's partner
// kind takes), each checked against what the window keeps and says (messages).
inline void TypeEveryRow(TfrmPaymentWindow& window, int paidId, QStringList& messages)
{
    const TNumberSettingsKept kept;
    TDBGrid* grid = window.View1;
    TGridColumn* amount = grid->ColumnByName(QStringLiteral("View1SUMMA"));
    const TGridKeys keys(grid);
    const auto item = [&] {
        EXPECT_TRUE(window.tblDetails->Locate(QStringLiteral("PAIDID"), paidId));
        return window.tblDetails->FieldByName(QStringLiteral("SUMMA"))->AsFloat();
    };
    for (const TTypedAmountRow& row : TypedAmountRows()) {
        SCOPED_TRACE(std::string(row.Typed) + (row.English ? " in English" : " in Estonian"));
        UseNumberSettings(row.English);
        const QString typed = QLatin1String(row.Typed);
        const bool taken = row.Refusal == TTypedRefusal::None;
        const auto told = [&](const QString& field) {
            return taken ? QStringList() : QStringList{TypedAmountRefusal(row, field)};
        };

        const double amountBefore = window.HeaderValue("SUMMA").toDouble();
        FocusField(window.edtSum);
        messages.clear();
        TypeIntoField(window.edtSum, typed);
        EXPECT_DOUBLE_EQ(window.HeaderValue("SUMMA").toDouble(), taken ? row.Kept : amountBefore);
        EXPECT_EQ(messages, told(QStringLiteral("Amount")));
        if (!taken) {
            EXPECT_EQ(window.edtSum->text(), typed);
            // The refused field keeps the focus until it is mended: the amount it held typed again.
            EXPECT_TRUE(window.edtSum->hasFocus())
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                : "none");
            TypeIntoField(window.edtSum, FormatFloat(QStringLiteral("0.00"), amountBefore));
            EXPECT_DOUBLE_EQ(window.HeaderValue("SUMMA").toDouble(), amountBefore);
        }

        // Reaching the field may leave another one holding a refused text of the row before, which
        // says so again: that is said on the way, not about what is typed now.
        FocusField(window.edtEttemaksSum);
        messages.clear();
        TypeIntoField(window.edtEttemaksSum, typed);
        EXPECT_EQ(messages, told(QStringLiteral("Prepayment")));
        EXPECT_EQ(window.edtEttemaksSum->text(),
                  taken ? FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), row.Kept) : typed);
        if (taken) {
            EXPECT_DOUBLE_EQ(window.TypedPrepayment(), row.Kept);
        }

        const double itemBefore = item();
        const int line = grid->FocusedRow();
        messages.clear();
        keys.Focus(line, amount);
        grid->View()->setFocus();
        keys.Type(typed);
        keys.Press(Qt::Key_Return);
        EXPECT_DOUBLE_EQ(item(), taken ? row.Kept : itemBefore);
        EXPECT_EQ(messages, told(QStringLiteral("Line %1, Amount").arg(line + 1)));
    }
}

// Save pressed while the n-th write fails, n = 1, 2, …, until a save stores the payment; kept checks
// the edit after each failed one. Whether it was stored.
inline bool SaveFailingEachWrite(TfrmPaymentWindow& window, QStringList& messages,
                                 const std::function<void()>& kept)
{
    for (int n = 1; n < 60; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        window.btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        if (!window.Editing())
            return true;
        EXPECT_FALSE(messages.isEmpty());
        kept();
    }
    return false;
}
