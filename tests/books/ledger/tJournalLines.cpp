#include "ledger/uJournalLines.h"

#include <gtest/gtest.h>

namespace {

TJournalLine JournalLinesLine(double debit, double credit, const char* memo = "")
{
    TJournalLine l;
    l.DebitCurrency = debit;
    l.CreditCurrency = credit;
    l.Memo = QLatin1String(memo);
    return l;
}

QString Memos(const std::vector<TJournalLine>& lines)
{
    QString out;
    for (const TJournalLine& l : lines)
        out += l.Memo;
    return out;
}

TEST(JournalLinesTest, TheTotalsPanelShowsWhatIsMissing)
{
    struct Case {
        std::vector<double> Debits, Credits;
        bool Balanced;
        double MissingDebit, MissingCredit;
    };
    // Each amount counts in the cents the save writes: 50.004 twice is 100.00.
    const Case cases[] = {
        {{100}, {100.004}, true, 0, 0},
        {{100}, {100.01}, false, 0.01, 0},
        {{150}, {100}, false, 0, 50},
        {{50.004, 50.004}, {100.01}, false, 0.01, 0},
        {{33.336, 33.336, 33.336}, {100.01}, false, 0, 0.01},
        {{0.005}, {0.01}, true, 0, 0}, // a half cent is a cent
        {{}, {}, true, 0, 0},
        {{MaxJournalAmount}, {MaxJournalAmount}, true, 0, 0},
        // Past the limit nothing balances, and nothing raises.
        {{1e12}, {1e12}, false, 0, 0},
        {{1e17}, {1e17}, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<TJournalLine> lines;
        for (double d : c.Debits)
            lines.push_back(JournalLinesLine(d, 0));
        for (double cr : c.Credits)
            lines.push_back(JournalLinesLine(0, cr));
        const TJournalTotals t = JournalTotals(lines);
        SCOPED_TRACE(t.sDebit.toStdString() + " / " + t.sCredit.toStdString());
        EXPECT_EQ(t.Balanced(), c.Balanced);
        EXPECT_NEAR(t.MissingDebit, c.MissingDebit, 1e-9);
        EXPECT_NEAR(t.MissingCredit, c.MissingCredit, 1e-9);
    }
}

TEST(JournalLinesTest, LinesAreInsertedDeletedAndMovedInPlace)
{
    // 150 debit against 100 credit: a line inserted after the first starts with the missing 50 credit.
    std::vector<TJournalLine> lines = {JournalLinesLine(150, 0, "a"), JournalLinesLine(0, 100, "c")};
    EXPECT_EQ(InsertJournalLine(lines, 0, QStringLiteral("b")), 1);
    EXPECT_EQ(Memos(lines), QStringLiteral("abc"));
    EXPECT_EQ(lines[1].CreditCurrency, 50);
    EXPECT_EQ(lines[1].DebitCurrency, 0);
    EXPECT_TRUE(JournalTotals(lines).Balanced());
    // Balanced: the next line starts empty; with no current line it goes to the end.
    EXPECT_EQ(InsertJournalLine(lines, -1, QStringLiteral("d")), 3);
    EXPECT_EQ(lines[3].DebitCurrency + lines[3].CreditCurrency, 0);

    EXPECT_TRUE(MoveJournalLine(lines, 3, -1));
    EXPECT_EQ(Memos(lines), QStringLiteral("abdc"));
    EXPECT_FALSE(MoveJournalLine(lines, 0, -1));
    EXPECT_FALSE(MoveJournalLine(lines, 3, 1));

    // A line with a payment stays; the others go, down to the last one.
    lines[1].AlreadyPaid = 5;
    QString refusal;
    EXPECT_FALSE(DeleteJournalLine(lines, 1, &refusal));
    EXPECT_EQ(refusal, QLatin1String(JournalLineText::PaymentAttached));
    EXPECT_TRUE(DeleteJournalLine(lines, 2));
    EXPECT_EQ(Memos(lines), QStringLiteral("abc"));
    lines = {JournalLinesLine(1, 0, "x")};
    EXPECT_FALSE(DeleteJournalLine(lines, 0));
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
