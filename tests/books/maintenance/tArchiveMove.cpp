/*
 * Moves a month of settled documents from the live tables into their archive twins and brings them
 * back, checking the books at each stage on both company engines. A test seeds the books, takes
 * State() as text, runs MoveIntoArchive or BringBackArchive under the hooks of HeldHooks, and
 * compares State() again. Order matters: the snapshot has to follow the seeding and precede the
 * run, and a bring-back needs the ArchiveId that a finished move returned. The later tests disturb
 * the same round trip with failing writes, a competing program, two threads, a killed child and a
 * backup that cannot be made.
 */
#include "maintenance/uArchiveMove.h"

#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tests/books/maintenance/tArchiveMonthFixture.h"
#include "tests/books/maintenance/tArchiveSavedMonth.h"
#include "tests/support/tKilledChild.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <latch>
#include <random>
#include <thread>

using ArchiveMoveTest = ArchiveMonthTest;

namespace {

// One row of an expectation table. Moved is compared with both lookups below, so a document has to
// be in exactly one place: archived and not live, or live and not archived.
struct TArchiveMoveCase {
    const char* Name;
    const char* Table; // the live table of the document
    // The move keeps the number, so the same Id finds the row in the live table and in its twin.
    int Id;
    bool Moved;
};

// The table name is spliced into the text because a parameter can stand for a value but not for an
// identifier; the Id is bound.
bool ArchiveMoveIsLive(TDatabase& db, const TArchiveMoveCase& c)
{
    return db.ExecuteScalar(
                 QStringLiteral("select count(*) from %1 where ID = ?").arg(QLatin1String(c.Table)), {c.Id})
               .toInt() == 1;
}

// Finds the twin by adding _ARCHIVE to the live name, so a case can name only tables whose twin is
// called that way. PAID2 has no place here: its items stay where they are and are marked instead.
bool ArchiveMoveIsArchived(TDatabase& db, const TArchiveMoveCase& c)
{
    return db.ExecuteScalar(
                 QStringLiteral("select count(*) from %1_ARCHIVE where ID = ?").arg(QLatin1String(c.Table)),
                 {c.Id})
               .toInt() == 1;
}

} // namespace

// A month of every kind: what is settled moves with all its rows, what is not stays; the figures
// agree, the archive gets its list and transaction. Brought back, every table is as before.
TEST_P(ArchiveMoveTest, SettledDocumentsMoveAndComeBackAsTheyWere)
{
    // Writes an invoice and one payment with a line per sum. Each line names the invoice's open
    // item, so AddPayment raises PAID step by step: {50, 50} takes it from 0 to 50 to 100. The
    // payment is dated 20 March whatever the invoice's day, which puts the April invoice's payment
    // in March.
    const auto invoicePaid = [&](const QString& nr, const TDocument& d, std::vector<double> lines,
                                 bool bank = true) {
        const int id = AddInvoice(nr, d);
        std::vector<TPaymentLine> l;
        // PaidOf needs the item AddInvoice has just written, so the lines can be built only after
        // the invoice.
        for (const double s : lines)
            l.push_back({"I", id, PaidOf(id), s});
        // No sums means no payment at all, rather than a payment of zero.
        if (!l.empty())
            AddPayment(bank, QStringLiteral("P") + nr, QStringLiteral("2014-03-20"), customer, l);
        return id;
    };
    // With Paid left at -1 the item starts at the cash part: 50 of 100 is paid before a payment
    // line adds the other 50.
    TDocument half;
    half.Cash = 50;
    // The item starts at 100 of 100, so this invoice is settled with no payment document.
    TDocument allCash;
    allCash.Cash = 100;
    TDocument incomplete;
    incomplete.Incomplete = QStringLiteral("X");
    // AddInvoice gives a zero total no posting lines, so the batch is a header without entries.
    TDocument zero;
    zero.Total = 0;
    TDocument april;
    april.Day = QStringLiteral("2014-04-02");
    TDocument dollars;
    dollars.Currency = usd;
    TDocument billPaid;
    billPaid.Total = 80;
    // Copies the total of 80 and sets the item to 79.99, leaving 0.01 open whatever payment lines
    // say.
    TDocument billShort = billPaid;
    billShort.Paid = 79.99;

    const int inFull = invoicePaid(QStringLiteral("1"), {}, {100});
    const int halfCash = invoicePaid(QStringLiteral("2"), half, {50});
    // With 472 this brackets the tolerance: 99.99 of 100 leaves 0.01 open and the invoice stays,
    // 99.995 leaves 0.005 and it moves. A change in rounding or in the comparison shows up in one
    // of the two.
    const int shortCent = invoicePaid(QStringLiteral("3"), {}, {99.99});
    const int twoEqual = invoicePaid(QStringLiteral("4"), {}, {50, 50});
    const int halfCent = invoicePaid(QStringLiteral("5"), {}, {99.995});
    const int stockX = invoicePaid(QStringLiteral("6"), incomplete, {100});
    const int zeroTotal = AddInvoice(QStringLiteral("7"), zero);
    const int cashOnly = AddInvoice(QStringLiteral("8"), allCash);
    const int nextMonth = invoicePaid(QStringLiteral("9"), april, {100});
    const int otherCurrency = AddInvoice(QStringLiteral("10"), dollars);
    const int billByItem = AddBill(QStringLiteral("B1"), billPaid);
    // The paid bill is paid as a save pays it: by a payment line that raises its item.
    const int billByItemPayment = AddPayment(true, QStringLiteral("PB1"), QStringLiteral("2014-03-21"),
                                             vendor, {{"B", billByItem, PaidOfBill(billByItem), 80}});
    // The payment line written for this bill carries item number 0, so AddPayment leaves PAID at
    // 79.99 although the line's sum is 80. The bill is expected to stay and the payment to move,
    // which shows that a bill is judged by its item.
    const int billShortItem = AddBill(QStringLiteral("B2"), billShort);
    // Lines say the short bill is paid; its item says not.
    const int billPayment = AddPayment(true, QStringLiteral("PB"), QStringLiteral("2014-03-21"), vendor,
                                       {{"B", billShortItem, 0, 80}});
    const int settledJournal = AddJournal(QStringLiteral("2014-03-05"), 20, 20);
    // The obligation is 0.01 short of its 20, the same smallest open amount as for the invoice and
    // the bill.
    const int openJournal = AddJournal(QStringLiteral("2014-03-06"), 20, 19.99);
    // AddJournal returns the batch, so the obligation's own number is read through PARENTID; it is
    // needed after the move to check the mark.
    const int obligation = Scalar("select ID from PAID2 where PARENTID = ?", {settledJournal}).toInt();
    // Partner 9999 is not among the contacts the fixture adds, and the line names neither an
    // invoice nor an item. The same payment is made through the bank and through cash because the
    // expected results differ: the bank one stays, the cash one moves.
    const int unknownPartner =
        AddPayment(true, QStringLiteral("PX"), QStringLiteral("2014-03-22"), 9999, {{"I", 0, 0, 5}});
    const int cashUnknownPartner =
        AddPayment(false, QStringLiteral("CX"), QStringLiteral("2014-03-22"), 9999, {{"I", 0, 0, 6}});
    // The item has a total of 0, and the payment line raises its PAID to 30. Total and paid then
    // differ by 30, so the prepayment is open and both payment and item stay.
    const int openPrepaymentItem = AddItem("PAID", customer, 0, 0, QStringLiteral("2014-03-23"));
    const int openPrepayment = AddPayment(true, QStringLiteral("PP1"), QStringLiteral("2014-03-23"), customer,
                                          {{"", 0, openPrepaymentItem, 30, QStringLiteral("###Prepayment")}});
    // Here the total is already 30, so the line's 30 makes total and paid equal. The prepayment
    // counts as used, and the payment moves together with its item in PAID.
    const int usedPrepaymentItem = AddItem("PAID", customer, 30, 0, QStringLiteral("2014-03-24"));
    const int usedPrepayment = AddPayment(true, QStringLiteral("PP2"), QStringLiteral("2014-03-24"), customer,
                                          {{"", 0, usedPrepaymentItem, 30, QStringLiteral("###Prepayment")}});
    // The item lives in PAID2, and the line's module 'T' is what makes AddPayment raise PAID there
    // instead of in PAID. Its 40 of 40 is settled.
    const int taxItem = AddItem("PAID2", taxCollector, 40, 0, QStringLiteral("2014-03-25"));
    const int taxPayment = AddPayment(true, QStringLiteral("PT"), QStringLiteral("2014-03-25"), taxCollector,
                                      {{"T", 0, taxItem, 40}});
    // invoicePaid returns the invoice, so the payments are found through their lines. Each invoice
    // looked up here has a single payment line, which makes the answer unambiguous.
    const int inFullPayment =
        Scalar("select PAYMENTID from PAYMENTDETAILS where INVOICEID = ?", {inFull}).toInt();
    const int shortPayment =
        Scalar("select PAYMENTID from PAYMENTDETAILS where INVOICEID = ?", {shortCent}).toInt();
    const int aprilPayment =
        Scalar("select PAYMENTID from PAYMENTDETAILS where INVOICEID = ?", {nextMonth}).toInt();

    // A payment is not tied to the fate of the document it pays: those of the short invoice, the
    // April invoice and the short bill move while the documents stay. Each pair that differs by
    // one property pins one rule of the selection.
    const std::vector<TArchiveMoveCase> cases = {
        {"invoice received in full", "INVOICES", inFull, true},
        {"invoice half received, half in cash", "INVOICES", halfCash, true},
        {"invoice received 0.01 short", "INVOICES", shortCent, false},
        {"invoice received by two equal lines", "INVOICES", twoEqual, true},
        {"invoice received to the half cent", "INVOICES", halfCent, true},
        {"invoice with stock incomplete", "INVOICES", stockX, false},
        {"invoice of zero total", "INVOICES", zeroTotal, false},
        {"invoice paid in cash", "INVOICES", cashOnly, true},
        {"invoice of the next month", "INVOICES", nextMonth, false},
        {"invoice in another currency", "INVOICES", otherCurrency, false},
        {"bill whose item is paid", "BILLS", billByItem, true},
        {"bill whose item is 0.01 short, lines in full", "BILLS", billShortItem, false},
        {"journal with its obligation settled", "BATCHES", settledJournal, true},
        {"journal with its obligation 0.01 open", "BATCHES", openJournal, false},
        {"payment of a full invoice", "PAYMENTS", inFullPayment, true},
        {"payment of a short invoice", "PAYMENTS", shortPayment, true},
        {"payment in the month of a next month's invoice", "PAYMENTS", aprilPayment, true},
        {"payment of the short bill", "PAYMENTS", billPayment, true},
        {"payment of the paid bill", "PAYMENTS", billByItemPayment, true},
        {"bank payment of an unknown partner", "PAYMENTS", unknownPartner, false},
        {"cash payment of an unknown partner", "PAYMENTS", cashUnknownPartner, true},
        {"payment with an open prepayment", "PAYMENTS", openPrepayment, false},
        {"payment with a used prepayment", "PAYMENTS", usedPrepayment, true},
        {"payment to a tax collector", "PAYMENTS", taxPayment, true},
        {"item of the used prepayment", "PAID", usedPrepaymentItem, true},
        {"item of the open prepayment", "PAID", openPrepaymentItem, false},
    };
    // Taken after the last row is seeded; a row added later would look like damage done by the
    // round trip.
    const QStringList before = State();

    const TArchiveRunResult moved = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    // Fatal, because the checks below and the bring-back use the result's ArchiveId and documents.
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done) << moved.Message.toStdString();
    for (const TArchiveMoveCase& c : cases) {
        EXPECT_EQ(ArchiveMoveIsArchived(Db(), c), c.Moved) << c.Name;
        // Together with the line above this rules out both a row copied but not deleted and a row
        // deleted but not copied.
        EXPECT_NE(ArchiveMoveIsLive(Db(), c), c.Moved) << c.Name;
    }
    // A moved invoice takes its lines, item, stock, split and posting along.
    for (const char* table : {"INVOICEDETAILS", "PAID"})
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from %1_ARCHIVE where INVOICEID = ?")
                                         .arg(QLatin1String(table)),
                                     {inFull})
                      .toInt(),
                  1)
            << table;
    EXPECT_EQ(Scalar("select count(*) from ARTICLES_OUT_ARCHIVE where DOCUMENTID = ?", {inFull}).toInt(), 1);
    // SPROJECTS also holds the splits of payments, under modules 2 and 3, and a payment may have
    // the same number as the invoice. Module 0 keeps the count to invoices.
    EXPECT_EQ(Scalar("select count(*) from SPROJECTS_ARCHIVE where MODULEID = 0 and DOCUMENTID = ?", {inFull})
                  .toInt(),
              1);
    // The two entries are the 100 debited to receivable and the 100 credited to sales. The join
    // works only if the archived invoice and the archived entries still share the batch number.
    EXPECT_EQ(
        Scalar("select count(*) from ENTRIES_ARCHIVE e join INVOICES_ARCHIVE i on i.BATCHID = e.BATCHID "
               "where i.ID = ?",
               {inFull})
            .toInt(),
        2);
    // The obligation and the tax item stay in PAID2, marked; the tax line still names its item.
    EXPECT_EQ(Scalar("select ISARCHIVED from PAID2 where ID = ?", {obligation}).toInt(), 1);
    EXPECT_EQ(Scalar("select ISARCHIVED from PAID2 where ID = ?", {taxItem}).toInt(), 1);
    EXPECT_EQ(Scalar("select PAIDID from PAYMENTDETAILS_ARCHIVE where PAYMENTID = ?", {taxPayment}).toInt(),
              taxItem);
    EXPECT_TRUE(moved.Differences.empty());
    // The archived postings have left the live journal, so the balances can agree only if the
    // archive's transaction carries the same sums.
    EXPECT_EQ(moved.Before.Balances, moved.After.Balances);
    // The list begins with the invoices, and the first is number 1 of 10 March. The date goes
    // through DateToStr, so the expected text follows the same date format as the run.
    EXPECT_EQ(moved.Documents.front(),
              QStringLiteral("Invoice: %1; 1").arg(DateToStr(EncodeDate(2014, 3, 10))));
    // The stored list is read as bytes and decoded as UTF-8; it has to be the returned list, one
    // document to a line.
    EXPECT_EQ(QString::fromUtf8(
                  Scalar("select ARCHIVEDDOCUMENTS from ARCHIVES where AutoInc = ?", {moved.ArchiveId})
                      .toByteArray()),
              moved.Documents.join(QLatin1Char('\n')));
    // The register row has to name the batch of its transaction, the link from an archive to its
    // posting.
    EXPECT_EQ(Scalar("select BATCHID from ARCHIVES where AutoInc = ?", {moved.ArchiveId}).toInt(),
              moved.Transaction.BatchId);
    EXPECT_GT(moved.Transaction.Entries, 0);

    const TArchiveRunResult back = BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db()));
    ASSERT_EQ(back.Outcome, TArchiveOutcome::Done) << back.Message.toStdString();
    // State() reads PAID2 with all its columns, so a mark left on an obligation would fail here
    // too; the separate count further down names that cause directly.
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Scalar("select count(*) from ARCHIVES").toInt(), 0);
    EXPECT_EQ(Scalar("select count(*) from PAID2 where ISARCHIVED <> 0").toInt(), 0);
    EXPECT_EQ(back.Documents.size(), moved.Documents.size());
}

// A month made by the editors' saves: what is settled moves, the unused prepayment stays; brought
// back, every live table is as before, the figures agreeing at each step.
TEST_P(ArchiveMoveTest, AMonthSavedByTheEditorsMovesAndComesBackAsItWas)
{
    TArchiveSavedMonth month(Db());
    month.Make();
    // A fatal assertion inside a helper ends only the helper, so the test has to ask for failures
    // itself before it goes on with a half-made month.
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    // Taken by the test itself as of the month's last day, so the results are later compared with
    // figures that do not come from the run under test.
    const TArchiveFigures figures = TakeArchiveFigures(Db(), EncodeDate(2014, 3, 31), eur);
    // Guards the comparisons at the end: if the debts were zero and the balances empty, they would
    // agree even if nothing had been measured.
    EXPECT_NE(figures.SalesDebtCents + figures.PurchaseDebtCents, 0); // the prepayment
    EXPECT_FALSE(figures.Balances.empty());

    const TArchiveRunResult moved = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done) << moved.Message.toStdString();
    const std::vector<TArchiveMoveCase> cases = {
        {"invoice with stock and a project split", "INVOICES", month.invoice, true},
        {"bill", "BILLS", month.bill, true},
        {"journal with its tax obligation settled", "BATCHES", month.journal, true},
        {"bank payment of the invoice", "PAYMENTS", month.invoicePayment, true},
        {"bank payment to the tax collector", "PAYMENTS", month.taxPayment, true},
        {"cash payment of the bill", "PAYMENTS", month.cashPayment, true},
        {"prepayment not used yet", "PAYMENTS", month.prepayment, false},
    };
    for (const TArchiveMoveCase& c : cases) {
        EXPECT_EQ(ArchiveMoveIsArchived(Db(), c), c.Moved) << c.Name;
        EXPECT_NE(ArchiveMoveIsLive(Db(), c), c.Moved) << c.Name;
    }
    // The six cases expected to move, and nothing besides them.
    EXPECT_EQ(moved.Documents.size(), 6);
    EXPECT_EQ(Scalar("select count(*) from ARTICLES_OUT").toInt(), 0);
    // Limited to module 0 because a payment that stays may keep a split of its own under another
    // module.
    EXPECT_EQ(Scalar("select count(*) from SPROJECTS where MODULEID = 0").toInt(), 0);
    // The obligation stays in PAID2, marked, and the archived payment line still names it.
    EXPECT_EQ(Scalar("select ISARCHIVED from PAID2 where ID = ?", {month.obligation}).toInt(), 1);
    EXPECT_EQ(Scalar("select PAIDID from PAYMENTDETAILS_ARCHIVE where PAYMENTID = ? and MODULEID = 'T'",
                     {month.taxPayment})
                  .toInt(),
              month.obligation);
    EXPECT_TRUE(moved.Differences.empty());
    // Compared with the figures taken before the run, not with moved.Before, so a mistake made in
    // both of the run's own readings would still show.
    EXPECT_EQ(moved.After.Balances, figures.Balances);

    const TArchiveRunResult back = BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db()));
    ASSERT_EQ(back.Outcome, TArchiveOutcome::Done) << back.Message.toStdString();
    EXPECT_EQ(State(), before);
    const TArchiveFigures after = TakeArchiveFigures(Db(), EncodeDate(2014, 3, 31), eur);
    EXPECT_EQ(after.Balances, figures.Balances);
    EXPECT_EQ(after.SalesDebtCents, figures.SalesDebtCents);
    EXPECT_EQ(after.PurchaseDebtCents, figures.PurchaseDebtCents);
    EXPECT_EQ(Scalar("select ISARCHIVED from PAID2 where ID = ?", {month.obligation}).toInt(), 0);
}

// Only the ticked kinds move; back from the archive a journal's entries numbered 3, 5, 9 are numbered
// 1, 2, 3, and 0, 1 are 1, 2; an archive that holds nothing goes with its check passing.
TEST_P(ArchiveMoveTest, OnlyTickedKindsMoveAndJournalsComeBackRenumbered)
{
    const int journal =
        AddBatch("P", QStringLiteral("2014-03-05"), {{expense, 20, 0}, {expense, 5, 0}, {payable, 0, 25}});
    // Renumbered in two steps so that no entry is given a number another one still holds: 1, 2, 3
    // become 101, 102, 103 and then 3, 5, 9. Going straight from 1 to 3 would meet the third
    // entry.
    Exec("update ENTRIES set NR = NR + 100 where BATCHID = ?", {journal});
    Exec("update ENTRIES set NR = case NR when 101 then 3 when 102 then 5 else 9 end where BATCHID = ?",
         {journal});
    // Numbered from 0, as an imported transaction may be: 1 is still held when 0 takes it.
    const int fromZero = AddBatch("P", QStringLiteral("2014-03-06"), {{expense, 7, 0}, {payable, 0, 7}});
    Exec("update ENTRIES set NR = NR + 100 where BATCHID = ?", {fromZero});
    // 1 and 2 were raised to 101 and 102, so taking off 101 leaves 0 and 1.
    Exec("update ENTRIES set NR = NR - 101 where BATCHID = ?", {fromZero});
    TDocument paid;
    paid.Cash = 100;
    // Paid in full in cash and dated in March, so the unticked kind is the one thing that keeps it
    // out of the archive.
    const int invoice = AddInvoice(QStringLiteral("1"), paid);
    TArchiveDefinition journalsOnly = March();
    // Leaves the journal as the one kind still ticked.
    journalsOnly.Invoices = journalsOnly.Bills = journalsOnly.Bank = journalsOnly.Cash = false;
    const TArchiveRunResult moved = MoveIntoArchive(Db(), journalsOnly, HeldHooks(Db()));
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done) << moved.Message.toStdString();
    EXPECT_EQ(moved.Documents.size(), 2);
    EXPECT_EQ(Scalar("select count(*) from INVOICES where ID = ?", {invoice}).toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) from BATCHES where ID = ?", {journal}).toInt(), 0);

    const TArchiveRunResult back = BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db()));
    ASSERT_EQ(back.Outcome, TArchiveOutcome::Done) << back.Message.toStdString();
    // Rows() sorts by text and the number comes first, so the expected list also proves the order:
    // the entry that was 3 is now 1, 5 is 2 and 9 is 3, each with its own sums.
    EXPECT_EQ(Rows(QStringLiteral("ENTRIES"), QStringLiteral("NR, DEBIT, CREDIT"),
                   QStringLiteral(" where BATCHID = %1").arg(journal)),
              (QStringList{QStringLiteral("ENTRIES:1|20|0"), QStringLiteral("ENTRIES:2|5|0"),
                           QStringLiteral("ENTRIES:3|0|25")}));
    EXPECT_EQ(Rows(QStringLiteral("ENTRIES"), QStringLiteral("NR, DEBIT, CREDIT"),
                   QStringLiteral(" where BATCHID = %1").arg(fromZero)),
              (QStringList{QStringLiteral("ENTRIES:1|7|0"), QStringLiteral("ENTRIES:2|0|7")}));

    // Writes the register row alone, with transaction 0 and no archived rows behind it.
    const int empty = AddArchive(QStringLiteral("2014-05-01"), QStringLiteral("2014-05-31"));
    const QStringList before = Rows({QStringLiteral("BATCHES"), QStringLiteral("ENTRIES")});
    const TArchiveRunResult none = BringBackArchive(Db(), empty, HeldHooks(Db()));
    // Bringing back nothing counts as done and removes the register row, unlike a move, which
    // answers NothingFound when it has no documents.
    EXPECT_EQ(none.Outcome, TArchiveOutcome::Done);
    EXPECT_TRUE(none.Documents.isEmpty());
    EXPECT_EQ(Scalar("select count(*) from ARCHIVES").toInt(), 0);
    EXPECT_EQ(Rows({QStringLiteral("BATCHES"), QStringLiteral("ENTRIES")}), before);
}

// A month with nothing settled writes nothing and says so; a second archive of the month and
// currency is refused, another currency is not.
TEST_P(ArchiveMoveTest, EmptyMonthAndSecondArchive)
{
    AddInvoice(QStringLiteral("1")); // not received
    const QStringList before = State();
    const TArchiveRunResult empty = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    EXPECT_EQ(empty.Outcome, TArchiveOutcome::NothingFound);
    EXPECT_EQ(empty.Message, QStringLiteral("No records found to archive"));
    // State() includes the register, so this also shows that no empty archive was left behind.
    EXPECT_EQ(State(), before);

    TDocument paid;
    paid.Cash = 100;
    AddInvoice(QStringLiteral("2"), paid);
    ASSERT_EQ(MoveIntoArchive(Db(), March(), HeldHooks(Db())).Outcome, TArchiveOutcome::Done);
    const QStringList after = State();
    // The one invoice still live is unpaid, so a search would find nothing. The answer Refused
    // rather than NothingFound shows that the existing archive is checked first.
    const TArchiveRunResult again = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    EXPECT_EQ(again.Outcome, TArchiveOutcome::Refused);
    EXPECT_EQ(again.Message, QStringLiteral("Archive already exists in the selected period. Can not save"));
    EXPECT_EQ(State(), after);
    // NothingFound means the dollar archive got past the check for an existing one and failed only
    // for want of dollar documents.
    EXPECT_EQ(MoveIntoArchive(Db(), March(usd), HeldHooks(Db())).Outcome, TArchiveOutcome::NothingFound);
}

// Figures that differ after the move (an invoice posted after the month's end: the archive
// transaction restates it at the end) roll everything back with the message.
TEST_P(ArchiveMoveTest, DifferenceRollsBack)
{
    // The invoice is chosen by its own date, 10 March, while its posting is dated 3 April. At 31
    // March the books lack its 100 on cash and on sales; the archive transaction would bring them
    // in, and that is the difference.
    TDocument late;
    late.Cash = 100;
    late.BatchDay = QStringLiteral("2014-04-03");
    AddInvoice(QStringLiteral("1"), late);
    const QStringList before = State();
    const TArchiveRunResult r = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    EXPECT_EQ(r.Outcome, TArchiveOutcome::Failed);
    EXPECT_EQ(r.Message,
              QStringLiteral("Archiving failed. Please restart your computer, make sure other users are "
                             "not connected to the database and try again."));
    EXPECT_FALSE(r.Differences.empty());
    EXPECT_EQ(State(), before);

    // An archive whose rows were changed meanwhile cannot come back: it stays as it was.
    Exec("update BATCHES set DATE = '2014-03-10'");
    // With the posting dated inside March the same invoice archives without a difference, so the
    // date alone caused the failure above.
    const TArchiveRunResult moved = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done);
    // The condition picks the debits to receivable and to cash, one on each account, and makes
    // each a cent larger. Entries that hold only a credit are left alone.
    Exec("update ENTRIES_ARCHIVE set DEBIT = DEBIT + 0.01 where ARCHIVEID = ? and DEBIT <> 0",
         {moved.ArchiveId});
    // Taken after the tampering: the failed bring-back has to leave the archive with the changed
    // entries still in it.
    const QStringList archived = State();
    const TArchiveRunResult back = BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db()));
    EXPECT_EQ(back.Outcome, TArchiveOutcome::Failed);
    // Fatal because the next line calls front(), which must not be done on an empty list.
    ASSERT_FALSE(back.Differences.empty());
    EXPECT_EQ(back.Differences.front().AfterCents - back.Differences.front().BeforeCents, 1);
    EXPECT_EQ(State(), archived);
}

// The month the editors' saves make: six documents to move, a prepayment to stay.
static std::unique_ptr<TArchiveSavedMonth> ArchiveMoveSavedMonth(ArchiveMonthTest& t)
{
    auto month = std::make_unique<TArchiveSavedMonth>(t.Db());
    // A failure in here cannot stop the calling test, so callers check HasFailure() straight
    // after.
    month->Make();
    return month;
}

// The n-th write failing, for every n, leaves the books as they were, in a move and in a
// bring-back; the first run that passes does the whole work.
TEST_P(ArchiveMoveTest, FailedWriteLeavesTheBooks)
{
    const auto month = ArchiveMoveSavedMonth(*this);
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    TArchiveRunResult moved;
    int n = 1;
    // Each round lets one more write through before the failure. The loop ends when n exceeds the
    // number of writes the move makes, as nothing is then left to fail. A run that returned some
    // other outcome instead of throwing would end it as well, and the check for Done catches that.
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            moved = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
            break;
        } catch (const EDatabaseError&) {
            // Fatal, since the next round would start from damaged books and blame the wrong
            // write.
            ASSERT_EQ(State(), before) << n;
        }
    }
    // Disarmed before the next steps, which must run undisturbed; TearDown does the same if an
    // assertion leaves the test early.
    TDatabase::FailNthWriteForTests(0);
    // At least ten runs have failed and been undone, which shows that the failures really reached
    // the writes of the move.
    EXPECT_GT(n, 10);
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done);
    EXPECT_EQ(moved.Documents.size(), 6);
    const QStringList after = State();
    TArchiveRunResult back;
    // Counts from 1 again. A bring-back that is undone has to leave the archived state, so the
    // comparison is with after, not with before.
    for (n = 1;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            back = BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db()));
            break;
        } catch (const EDatabaseError&) {
            ASSERT_EQ(State(), after) << n;
        }
    }
    TDatabase::FailNthWriteForTests(0);
    EXPECT_GT(n, 10);
    ASSERT_EQ(back.Outcome, TArchiveOutcome::Done);
    EXPECT_EQ(State(), before);
}

// Another program holding the company: the refusal, nothing written; the hold is let go after a run.
TEST_P(ArchiveMoveTest, AnotherProgramHoldingTheCompanyIsRefused)
{
    const auto month = ArchiveMoveSavedMonth(*this);
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    // A second connection plays the other program, since the hold has to conflict with the one the
    // run takes on Db().
    TDatabase other;
    company->Connect(other);
    std::unique_ptr<TExclusiveLock> lock;
    // The server hold is taken with false, where HeldHooks passes true, and it must still shut the
    // run out. On the file engine the lock lasts as long as the object in lock, so it is kept
    // outside the branch.
    if (other.IsServer())
        ASSERT_TRUE(TryHoldServerCompany(other, false));
    else
        ASSERT_TRUE(lock = TryLockExclusive(other.Directory()));
    const TArchiveRunResult r = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    EXPECT_EQ(r.Outcome, TArchiveOutcome::NotSecured);
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("The program was unable to secure your database.")))
        << r.Message.toStdString();
    EXPECT_EQ(State(), before);
    // No move has succeeded yet, so there need be no archive 1. NotSecured shows that the company
    // is held before the archive is looked up.
    EXPECT_EQ(BringBackArchive(Db(), 1, HeldHooks(Db())).Outcome, TArchiveOutcome::NotSecured);

    if (other.IsServer())
        ReleaseServerCompany(other);
    // On the server engine the pointer was never set, and the reset does nothing.
    lock.reset();
    const TArchiveRunResult moved = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done);
    // Let go again: the other program takes the company.
    if (other.IsServer())
        EXPECT_TRUE(TryHoldServerCompany(other, true));
    else
        EXPECT_TRUE(TryLockExclusive(other.Directory()));
}

// Two workstations archiving the month at once: one moves it, the other is refused (the company is
// held, or the archive exists by then); the books hold one archive.
TEST_P(ArchiveMoveTest, TwoWorkstationsArchiveTheMonthOnce)
{
    const auto month = ArchiveMoveSavedMonth(*this);
    ASSERT_FALSE(HasFailure());
    // Each thread writes its own element and the test reads them only after both joins, so no lock
    // is needed.
    TArchiveOutcome outcomes[2];
    std::latch ready(2);
    // Each workstation has its own connection and its own hooks, so the two compete for the
    // company as separate programs would.
    const auto run = [&](int w) {
        TDatabase db;
        company->Connect(db);
        // Waits until both are connected, so that the time spent connecting does not put one run
        // clear of the other.
        ready.arrive_and_wait();
        outcomes[w] = MoveIntoArchive(db, March(), HeldHooks(db)).Outcome;
        db.Close();
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    const int done = (outcomes[0] == TArchiveOutcome::Done) + (outcomes[1] == TArchiveOutcome::Done);
    EXPECT_EQ(done, 1);
    // The loser gets NotSecured if it tries while the winner holds the company, and Refused if it
    // comes after and finds the archive. NothingFound is not accepted, although the settled
    // documents have gone by then.
    for (const TArchiveOutcome o : outcomes)
        EXPECT_TRUE(o == TArchiveOutcome::Done || o == TArchiveOutcome::NotSecured ||
                    o == TArchiveOutcome::Refused);
    EXPECT_EQ(Scalar("select count(*) from ARCHIVES").toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) from BATCHES where MODULEID = 'A'").toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) from INVOICES").toInt(), 0);
}

// A program killed at random points of a move or a bring-back leaves the books as before or as after.
TEST_P(ArchiveMoveTest, KilledProgramLeavesTheBooksBeforeOrAfter)
{
    const auto month = ArchiveMoveSavedMonth(*this);
    ASSERT_FALSE(HasFailure());
    // An undisturbed round trip first supplies the two states a killed run may leave, and ends
    // where it began.
    const QStringList before = State();
    const TArchiveRunResult moved = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done);
    const QStringList after = State();
    ASSERT_EQ(BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db())).Outcome, TArchiveOutcome::Done);
    ASSERT_EQ(State(), before);

    // The fixed seed repeats the same series of delays; where in the run a kill lands still
    // depends on the machine's speed.
    std::mt19937 random(99);
    int seen[2] = {0, 0};
    for (int trial = 0; trial < 8; ++trial) {
        // The register decides the direction: with no archive the child moves the month, otherwise
        // it brings it back. A trial therefore carries on from whatever the last kill left, and
        // the direction changes only when a run got as far as its commit.
        const bool out = Scalar("select count(*) from ARCHIVES").toInt() == 0;
        ASSERT_TRUE(RunAndKillChild(
            [&] {
                // The child opens its own connection; reaching for the test's through Db() would
                // make it leave.
                TDatabase db;
                company->Connect(db);
                // The number is read anew because each move draws another one. On an empty
                // register max gives NULL, read as 0, and the move does not use it.
                const int archive =
                    db.ExecuteScalar(QStringLiteral("select max(AutoInc) from ARCHIVES")).toInt();
                if (out)
                    MoveIntoArchive(db, March(), HeldHooks(db));
                else
                    BringBackArchive(db, archive, HeldHooks(db));
            },
            random, 80000));
        // The comparison with after works although this archive was made by another move, because
        // State() leaves out the numbers a run draws.
        const QStringList state = State();
        const bool isBefore = state == before, isAfter = state == after;
        EXPECT_TRUE(isBefore || isAfter) << trial;
        ++seen[isAfter ? 1 : 0];
    }
    EXPECT_GT(seen[0] + seen[1], 0);
}

// The backup archive is made in the folder given before anything is written; one that cannot be made
// asks, and "No" leaves the books as they were.
TEST_P(ArchiveMoveTest, BackupFirstOrTheQuestion)
{
    const auto month = ArchiveMoveSavedMonth(*this);
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    QTemporaryDir dir;
    TArchiveRunHooks hooks = HeldHooks(Db());
    // A fixed clock makes the backup's name predictable: 2 April 2014, 9:05 gives "backup_2014 04
    // 02 - 09 05.zip".
    hooks.Now = EncodeDate(2014, 4, 2) + EncodeTime(9, 5, 0, 0);
    // The folder does not exist inside the temporary one, so the backup cannot be made and the
    // question has to be asked.
    hooks.BackupFolder = dir.filePath(QStringLiteral("missing/folder"));
    QStringList asked;
    // Records the question and answers "No". The list is captured by reference, so it must outlive
    // both runs that use these hooks.
    hooks.ProceedWithoutBackup = [&](const QString& error) {
        asked << error;
        return false;
    };
    const TArchiveRunResult declined = MoveIntoArchive(Db(), March(), hooks);
    EXPECT_EQ(declined.Outcome, TArchiveOutcome::NoBackup);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(State(), before);

    hooks.BackupFolder = dir.path();
    const TArchiveRunResult moved = MoveIntoArchive(Db(), March(), hooks);
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done);
    EXPECT_EQ(moved.BackupPath, dir.filePath(QStringLiteral("backup_2014 04 02 - 09 05.zip")));
    // A missing file has size 0 too, so this proves that the backup exists as well as that it
    // holds something.
    EXPECT_TRUE(QFileInfo(moved.BackupPath).size() > 0);
    // Still the one question from the first run: a backup that succeeds asks nothing.
    EXPECT_EQ(asked.size(), 1);
}

// Runs each test once per engine. The server round needs a test server, which SetUp checks before
// it makes the company.
INSTANTIATE_TEST_SUITE_P(Engines, ArchiveMoveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
