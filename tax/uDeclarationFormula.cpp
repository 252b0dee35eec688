/*
 * Turns a declaration line's formula into plain arithmetic and computes it.
 * ExpandDeclarationFormula swaps bracketed tokens for numbers, one distinct token a pass, taking
 * the value from the ledger entries or from the caller's LineTotal; EvaluateDeclarationFormula
 * then gives the result to TMathParser. The built-in amounts all come from one aggregate query
 * whose row the caller can keep between lines. That kept row does not record its period, so a pass
 * over another period needs a fresh one.
 */
#include "tax/uDeclarationFormula.h"

#include "app/uMathParser.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

namespace {

// The distance from a token's first character to its "]" must stay below this, so a token is at
// most 999 characters long, brackets included.
constexpr int DeclFormulaTokenReach = 999;

QString DeclFormulaDate(TDateTime date)
{
    // Ten characters are yyyy-mm-dd, so a time of day never reaches the date comparisons.
    return DateToIsoText(date).left(10);
}

// R(x): x in whole units, halves away from zero (100.50 gives 101, -100.50 gives -101); the money
// rounding needs no bias to take a half up.
double DeclFormulaR(double x)
{
    return RoundMoney(x, 1);
}

} // namespace

QString DeclarationFormulaNumber(double value)
{
    // The text may carry a decimal comma here; EvaluateDeclarationFormula turns it into a point
    // later.
    const QString text = FloatToStr(value);
    return value < 0 ? QStringLiteral("(") + text + QStringLiteral(")") : text;
}

double DeclarationAccountMovement(TDatabase& db, const QString& code, bool debitSide, TDateTime begin,
                                  TDateTime end, int closingBatchId)
{
    // The -1 stands for "no closing batch", so the same statement serves both cases. Credits of
    // 300 and debits of 100 give 200 on the credit side and -200 on the debit side.
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT COALESCE(SUM(e.CREDIT), 0), COALESCE(SUM(e.DEBIT), 0) FROM ENTRIES e "
                       "JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID JOIN BATCHES b ON b.ID = e.BATCHID "
                       "WHERE a.CODE = ? AND b.DATE >= ? AND b.DATE <= ? AND b.ID <> ?"),
        {code, DeclFormulaDate(begin), DeclFormulaDate(end), closingBatchId > 0 ? closingBatchId : -1});
    if (rows.empty())
        return 0;
    const double credit = rows.front().value(0).toDouble(), debit = rows.front().value(1).toDouble();
    return debitSide ? debit - credit : credit - debit;
}

double DeclarationBuiltInAmount(TDatabase& db, const QString& lineNo, TDateTime begin, TDateTime end,
                                std::optional<QVariantList>* periodTerms)
{
    static const QStringList known = {QStringLiteral("1"),   QStringLiteral("2"),     QStringLiteral("3"),
                                      QStringLiteral("3.1"), QStringLiteral("3.1.1"), QStringLiteral("3.2"),
                                      QStringLiteral("5"),   QStringLiteral("6"),     QStringLiteral("6.1")};
    // Leaves before any query, so a line without a built-in amount costs no read and does not fill
    // periodTerms.
    if (!known.contains(lineNo))
        return 0;
    // One pass over the period's invoice and bill entries gives every term; the line picks its own.
    const QString sale = QStringLiteral("e.MODULEID = 'M' AND COALESCE(e.VATID, 0) = 0");
    const QString buy = QStringLiteral("e.MODULEID = 'O' AND COALESCE(e.VATID, 0) = 0");
    const QString eu = QStringLiteral("c.CODE IS NOT NULL AND c.CODE <> 'EE' AND c.ValueFloat = 1");
    const QString nonEu =
        QStringLiteral("c.CODE IS NOT NULL AND c.CODE <> 'EE' AND COALESCE(c.ValueFloat, 0) <> 1");
    // Exempt (type 2, or the older code VABA) and untaxed (type 5) turnover is not zero-rated; a rate
    // of type 7 belongs on line 3 but never on 3.1.
    const QString zero = QStringLiteral(
        "t.TAX = 0 AND COALESCE(t.TAXTYPEID, 1) NOT IN (2, 5) AND COALESCE(t.CODE, '') <> 'VABA'");
    const QString zeroEu = zero + QStringLiteral(" AND COALESCE(t.TAXTYPEID, 1) <> 7 AND ") + eu;
    // The alias is a placeholder because the same test is needed for the TAXID rate (t) and for
    // the VATID rate (v).
    const QString notExempt =
        QStringLiteral("COALESCE(%1.TAXTYPEID, 1) <> 2 AND COALESCE(%1.CODE, '') <> 'VABA'");
    // A line without an item has no item type: a zero-rated sale on it counts as goods.
    const QString soldGoods = QStringLiteral("COALESCE(e.ARTICLETYPEID, 0) <> 2");
    const QString goods = QStringLiteral("e.ARTICLETYPEID IN (1, 3)");
    const QString services = QStringLiteral("e.ARTICLETYPEID = 2");
    const QString credit = QStringLiteral("COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0)");
    const QString debit = QStringLiteral("COALESCE(e.DEBIT, 0) - COALESCE(e.CREDIT, 0)");
    // A CASE without ELSE gives null, which SUM skips; COALESCE covers a period in which no entry
    // meets the condition.
    auto term = [](const QString& condition, const QString& amount) {
        return QStringLiteral("COALESCE(SUM(CASE WHEN %1 THEN %2 END), 0)").arg(condition, amount);
    };
    // The position in this list is the index that r() uses below, so a term inserted in the middle
    // would shift the amounts of other lines.
    const QStringList terms = {
        term(sale + QStringLiteral(" AND t.TAX = 20"), credit),                                      // 0
        term(buy + QStringLiteral(" AND t.TAX = 20 AND ") + eu, debit),                              // 1
        term(sale + QStringLiteral(" AND t.TAX = 9"), credit),                                       // 2
        term(buy + QStringLiteral(" AND t.TAX = 9 AND ") + eu, debit),                               // 3
        term(sale + QStringLiteral(" AND ") + zero, credit),                                         // 4
        term(sale + QStringLiteral(" AND ") + zeroEu + QStringLiteral(" AND ") + services, credit),  // 5
        term(sale + QStringLiteral(" AND ") + zeroEu + QStringLiteral(" AND ") + soldGoods, credit), // 6
        term(sale + QStringLiteral(" AND ") + zero + QStringLiteral(" AND ") + nonEu +
                 QStringLiteral(" AND ") + soldGoods,
             credit), // 7
        // The purchase VAT entries: no TAXID, their rate is the VATID row.
        QStringLiteral("COALESCE(SUM(CASE WHEN e.MODULEID = 'O' AND COALESCE(e.TAXID, 0) = 0 AND %2 THEN %1 "
                       "END), 0)")
            .arg(debit, notExempt.arg(QLatin1Char('v'))), // 8
        QStringLiteral(
            "COALESCE(SUM(CASE WHEN e.MODULEID = 'O' AND %1 AND %2 THEN COALESCE(e.DEBIT, 0) * t.TAX / 100 "
            "END), 0) - COALESCE(SUM(CASE WHEN e.MODULEID = 'O' AND %1 AND %2 THEN COALESCE(e.CREDIT, 0) * "
            "t.TAX / 100 END), 0)")
            .arg(eu, notExempt.arg(QLatin1Char('t'))), // 9
        term(buy + QStringLiteral(" AND t.TAX = 20 AND ") + eu + QStringLiteral(" AND ") + goods,
             debit),                                                                                     // 10
        term(buy + QStringLiteral(" AND t.TAX = 9 AND ") + eu + QStringLiteral(" AND ") + goods, debit), // 11
    };
    std::optional<QVariantList> own;
    std::optional<QVariantList>& read = periodTerms ? *periodTerms : own;
    // An empty result is kept as an empty list, which still counts as read, so later lines do not
    // repeat the query.
    if (!read) {
        const auto rows = db.ExecuteRows(
            QStringLiteral("SELECT %1 FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID "
                           "LEFT JOIN TAXES t ON t.ID = e.TAXID LEFT JOIN TAXES v ON v.ID = e.VATID "
                           "LEFT JOIN COMBO c ON c.Autoinc = e.COUNTRY_ID "
                           "WHERE b.DATE >= ? AND b.DATE <= ?")
                .arg(terms.join(QStringLiteral(", "))),
            {DeclFormulaDate(begin), DeclFormulaDate(end)});
        read = rows.empty() ? QVariantList() : rows.front();
    }
    if (read->isEmpty())
        return 0;
    const QVariantList& row = *read;
    // Terms are rounded before they are added: two terms of 100.50 give 101 + 101 = 202, while
    // rounding their sum would give 201.
    auto r = [&](int i) { return DeclFormulaR(row.value(i).toDouble()); };
    if (lineNo == QLatin1String("1"))
        return r(0) + r(1);
    if (lineNo == QLatin1String("2"))
        return r(2) + r(3);
    if (lineNo == QLatin1String("3"))
        return r(4);
    if (lineNo == QLatin1String("3.1"))
        return r(5) + r(6);
    if (lineNo == QLatin1String("3.1.1"))
        return r(6);
    if (lineNo == QLatin1String("3.2"))
        return r(7);
    // The VAT booked on purchases plus the VAT worked out on EU purchases from their rate: a debit
    // of 200 at 20 percent adds 40.
    if (lineNo == QLatin1String("5"))
        return r(8) + r(9);
    if (lineNo == QLatin1String("6"))
        return r(1) + r(3);
    return r(10) + r(11); // 6.1
}

TFormulaExpansion ExpandDeclarationFormula(TDatabase& db, const QString& formula,
                                           const TDeclarationFormulaContext& context)
{
    TFormulaExpansion result;
    QString text = formula;
    // Each pass replaces at least one "]" by text without brackets, or stops as failed, so the
    // loop ends.
    while (text.contains(QLatin1Char('[')) || text.contains(QLatin1Char(']'))) {
        const int open = text.indexOf(QLatin1Char('['));
        const int start = open < 0 ? 0 : open;
        const int close = text.indexOf(QLatin1Char(']'), start);
        if (close < 0 || close - start >= DeclFormulaTokenReach) {
            result.Failed = true;
            break;
        }
        const QString token = text.mid(start, close - start + 1);
        double value = 0;
        // This test comes first and is case-sensitive; whatever else the token holds is ignored,
        // and the current line decides the amount.
        if (token.contains(QLatin1String("ARVETESUMMA"))) {
            value = DeclarationBuiltInAmount(db, context.CurrentLineNo, context.Begin, context.End,
                                             context.BuiltInTerms);
        } else if (token.size() >= 2) {
            // In "[3.1R]" the kind is "R" and the code "3.1"; a token without its opening bracket,
            // "3.1R]", gives the same two.
            const QChar kind = token.at(token.size() - 2).toUpper();
            // The code lies between the opening bracket (when the token has one) and the kind letter.
            const QString code = token.mid(open < 0 ? 0 : 1, token.size() - (open < 0 ? 2 : 3));
            if (kind == QLatin1Char('R')) {
                if (!context.CollectedAccounts) {
                    const std::optional<QString> total =
                        context.LineTotal ? context.LineTotal(code) : std::optional<QString>();
                    // An unknown line is reported but counts as 0, and the expansion goes on.
                    if (!total) {
                        if (context.LineNotFound)
                            context.LineNotFound(code);
                    } else if (!total->trimmed().isEmpty()) {
                        // The line as it is declared, to the cent, so that lines add up.
                        value = RoundMoney(StrToFloatDef(total->trimmed(), 0));
                    }
                }
            } else if (kind == QLatin1Char('K') || kind == QLatin1Char('D')) {
                if (context.CollectedAccounts)
                    context.CollectedAccounts->append(code);
                else
                    value = DeclarationAccountMovement(db, code, kind == QLatin1Char('D'), context.Begin,
                                                       context.End, context.ClosingBatchId);
            }
        }
        text.replace(token, DeclarationFormulaNumber(value));
    }
    // After a failure this is the partly expanded text with brackets still in it, so Failed has to
    // be checked before evaluating.
    result.Text = text;
    return result;
}

std::optional<double> EvaluateDeclarationFormula(const QString& expanded)
{
    TMathParser parser;
    bool syntaxError = false;
    // A syntax error arrives through the callback and a failure through ParseFailed; either one
    // discards the result.
    parser.OnParseError = [&syntaxError](TMathParser*, int) { syntaxError = true; };
    // "12,5" becomes "12.5". The replacement covers the whole text, so a comma cannot separate
    // arguments in a formula.
    parser.ParseString = QString(expanded).replace(QLatin1Char(','), QLatin1Char('.'));
    parser.Parse();
    if (parser.ParseFailed || syntaxError)
        return std::nullopt;
    return double(parser.ParseResult);
}
