#include "ledger/uJournalLines.h"

#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

namespace {

QString JournalLinesAmount(double value)
{
    return FormatFloat(QStringLiteral("###,###,##0.00"), value);
}

} // namespace

TJournalTotals JournalTotals(const std::vector<TJournalLine>& lines)
{
    TJournalTotals t;
    for (const TJournalLine& l : lines) {
        t.Debit += l.DebitCurrency;
        t.Credit += l.CreditCurrency;
    }
    // Whole cents decide; the difference shown is the exact one.
    if (Round(t.Debit * 100 + 0.0001) != Round(t.Credit * 100 + 0.0001)) {
        if (t.Debit >= t.Credit)
            t.MissingCredit = t.Debit - t.Credit;
        else
            t.MissingDebit = t.Credit - t.Debit;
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
    // The line takes the difference as the box shows it, to the cent.
    line.DebitCurrency = double(Round(t.MissingDebit * 100)) / 100;
    line.CreditCurrency = double(Round(t.MissingCredit * 100)) / 100;
    return line;
}

int InsertJournalLine(std::vector<TJournalLine>& lines, int current, const QString& memo)
{
    const int at = current < 0 || current >= int(lines.size()) ? int(lines.size()) : current + 1;
    lines.insert(lines.begin() + at, NewJournalLine(lines, memo));
    return at;
}

bool DeleteJournalLine(std::vector<TJournalLine>& lines, int index, QString* refusal)
{
    if (index < 0 || index >= int(lines.size()))
        return false;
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
