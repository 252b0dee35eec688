/*
 * Adds up the debits and credits of the journal being edited and changes its list of lines in
 * place. JournalTotals sums in whole cents and gives the difference for the side that falls short;
 * NewJournalLine turns that difference into a pre-filled line, and InsertJournalLine places it. A
 * line's position is its index in the vector, so deleting or moving needs no renumbering.
 */
#include "ledger/uJournalLines.h"

#include "platform/rtl/uFormat.h"

#include <algorithm>

namespace {

QString JournalLinesAmount(double value)
{
    return FormatFloat(QStringLiteral("###,###,##0.00"), value);
}

} // namespace

TJournalTotals JournalTotals(const std::vector<TJournalLine>& lines)
{
    TJournalTotals t;
    qint64 debit = 0;
    qint64 credit = 0;
    for (const TJournalLine& l : lines) {
        if (!JournalAmountInRange(l.DebitCurrency) || !JournalAmountInRange(l.CreditCurrency)) {
            // One bad amount ends the exact sum; the half-built cent totals are then dropped in
            // favour of the plain sums below.
            t.InRange = false;
            break;
        }
        if (__builtin_add_overflow(debit, JournalAmountCents(l.DebitCurrency), &debit) ||
            __builtin_add_overflow(credit, JournalAmountCents(l.CreditCurrency), &credit)) {
            t.InRange = false;
            break;
        }
    }
    if (t.InRange) {
        t.Debit = double(debit) / 100;
        t.Credit = double(credit) / 100;
        // Debits of 100.10 against credits of 60.05 give 10010 - 6005 = 4005, a missing credit of
        // 40.05. Equal totals take the other branch and leave 0 on both sides.
        if (debit > credit)
            t.MissingCredit = double(debit - credit) / 100;
        else
            t.MissingDebit = double(credit - debit) / 100;
    } else {
        // Shown as typed; it cannot be saved.
        for (const TJournalLine& l : lines) {
            t.Debit += l.DebitCurrency;
            t.Credit += l.CreditCurrency;
        }
        t.MissingCredit = std::max(t.Debit - t.Credit, 0.0);
        t.MissingDebit = std::max(t.Credit - t.Debit, 0.0);
    }
    t.sDebit = JournalLinesAmount(t.Debit);
    t.sCredit = JournalLinesAmount(t.Credit);
    t.kDebit = JournalLinesAmount(t.MissingDebit);
    t.kCredit = JournalLinesAmount(t.MissingCredit);
    return t;
}

TJournalLine NewJournalLine(const std::vector<TJournalLine>& lines, const QString& memo)
{
    const TJournalTotals t = JournalTotals(lines);
    TJournalLine line;
    line.Memo = memo;
    // The line takes the difference as the box shows it, in whole cents; none past the limit.
    if (t.InRange) {
        line.DebitCurrency = t.MissingDebit;
        line.CreditCurrency = t.MissingCredit;
    }
    return line;
}

int InsertJournalLine(std::vector<TJournalLine>& lines, int current, const QString& memo)
{
    // With three lines, current 0 inserts at 1, while -1 or 3 appends at 3.
    const int at = current < 0 || current >= int(lines.size()) ? int(lines.size()) : current + 1;
    lines.insert(lines.begin() + at, NewJournalLine(lines, memo));
    return at;
}

bool DeleteJournalLine(std::vector<TJournalLine>& lines, int index, QString* refusal)
{
    if (index < 0 || index >= int(lines.size()))
        return false;
    // Tested before the line count, so a paid line that is also the only one still gets its
    // refusal text.
    if (lines[size_t(index)].AlreadyPaid > 0) {
        if (refusal)
            *refusal = QLatin1String(JournalLineText::PaymentAttached);
        return false;
    }
    if (lines.size() < 2)
        return false;
    lines.erase(lines.begin() + index);
    return true;
}

bool MoveJournalLine(std::vector<TJournalLine>& lines, int index, int step)
{
    const int to = index + step;
    if (index < 0 || index >= int(lines.size()) || to < 0 || to >= int(lines.size()))
        return false;
    std::swap(lines[size_t(index)], lines[size_t(to)]);
    return true;
}
