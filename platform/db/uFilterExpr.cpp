/*
 * Turns a textual filter condition into an SQL condition with "?" placeholders and the list of
 * values that fill them. The text is first cut into tokens, then a recursive descent parser builds
 * a tree, and an emitter walks that tree to write the SQL. Literals travel as parameters and field
 * names are checked against the given list, so of the filter's own text just operators and the
 * words upper and lower reach the SQL. Placeholders are matched by position, so the order in which
 * values are appended must follow the order of the "?" marks. Malformed text or an unknown field
 * raises EDatabaseError.
 */
#include "platform/db/uFilterExpr.h"
#include "platform/rtl/uExceptions.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Keywords such as AND or LIKE have no kind of their own: they arrive as Name and the parser
// recognises them by their text. QuotedName is kept apart so that a field called "in" or "null"
// can still be written in double quotes.
enum class TTok { End, Name, QuotedName, Text, Number, Op, LParen, RParen, Comma };

struct TToken {
    TTok Kind = TTok::End;
    QString Text;   // name, unquoted text or operator
    QVariant Value; // number
    int Pos = 0;    // 1-based position in the filter, for messages
};

// All three values go in through one arg call, which replaces the markers in a single pass. A
// percent sign with a digit inside the filter, as in a LIKE pattern, is therefore not taken for a
// marker.
[[noreturn]] void SyntaxError(const QString& filter, int pos, const QString& detail)
{
    throw EDatabaseError(QStringLiteral("Invalid filter expression \"%1\" at position %2: %3")
                             .arg(filter, QString::number(pos), detail));
}

// Cuts the filter into tokens and closes the list with an End token, which the parser relies on to
// stop. Spaces separate tokens but are otherwise dropped. Keywords, field names and grammar are
// not checked here.
std::vector<TToken> Tokenize(const QString& s)
{
    std::vector<TToken> tokens;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TToken t;
        t.Pos = i + 1;
        if (c == u'\'' || c == u'"') {
            // Quoted text or quoted name; a doubled quote stands for itself.
            t.Kind = c == u'\'' ? TTok::Text : TTok::QuotedName;
            ++i;
            for (;;) {
                if (i >= n)
                    SyntaxError(s, t.Pos, QStringLiteral("missing closing quote"));
                if (s[i] == c) {
                    // In 'it''s' the second and third quote form a pair and add one quote to the
                    // text, giving it's; a quote without a twin ends the token.
                    if (i + 1 < n && s[i + 1] == c) {
                        t.Text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.Text += s[i++];
            }
            if (t.Kind == TTok::QuotedName && t.Text.isEmpty())
                SyntaxError(s, t.Pos, QStringLiteral("empty field name"));
        } else if (c.isDigit() || (c == u'-' && i + 1 < n && (s[i + 1].isDigit() || s[i + 1] == u'.'))) {
            // A minus belongs to the number only when a digit or a point follows. There is no
            // arithmetic, so "A = 3-2" gives the tokens 3 and -2, and the parser refuses the
            // second.
            int j = c == u'-' ? i + 1 : i;
            while (j < n && s[j].isDigit())
                ++j;
            bool isReal = false;
            if (j < n && s[j] == u'.') {
                isReal = true;
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            // Without this check "12abc" would split into a number and a name. It also rules out
            // exponents: "1e5" is refused.
            if (j < n && (s[j].isLetter() || s[j] == u'_'))
                SyntaxError(s, t.Pos, QStringLiteral("invalid number"));
            const QString text = s.mid(i, j - i);
            bool ok = false;
            if (!isReal) {
                const qlonglong v = text.toLongLong(&ok);
                if (ok)
                    t.Value = v;
            }
            // Reached by numbers with a point and by whole numbers too big for 64 bits:
            // 9223372036854775808 fails as an integer and is kept as a double, with the loss of
            // precision that brings.
            if (!ok) {
                const double v = text.toDouble(&ok);
                if (!ok)
                    SyntaxError(s, t.Pos, QStringLiteral("invalid number"));
                t.Value = v;
            }
            t.Kind = TTok::Number;
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            t.Kind = TTok::Name;
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (c == u'(' || c == u')' || c == u',') {
            t.Kind = c == u'(' ? TTok::LParen : c == u')' ? TTok::RParen : TTok::Comma;
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            t.Kind = TTok::Op;
            // The two-character operators are tried first; otherwise "<=" would come out as "<"
            // followed by "=".
            const QString two = s.mid(i, 2);
            if (two == u"<>" || two == u"!=" || two == u"<=" || two == u">=") {
                t.Text = two;
                i += 2;
            } else if (c == u'!') {
                SyntaxError(s, t.Pos, QStringLiteral("unexpected \"!\""));
            } else {
                t.Text = c;
                ++i;
            }
        } else {
            SyntaxError(s, t.Pos, QStringLiteral("unexpected \"%1\"").arg(c));
        }
        tokens.push_back(std::move(t));
    }
    TToken end;
    // One past the last character, so an error at the end of "A =" is reported at position 4.
    end.Pos = n + 1;
    tokens.push_back(end);
    return tokens;
}

// A node of the parsed filter, owning its children. Func, IsNull and Not use just Left; In has its
// operand in Left and its list in Items; Escape is set for a Like with an ESCAPE part and is null
// otherwise.
struct TNode {
    // The order matters: IsCondition takes Compare and everything after it as a condition and
    // everything before it as a value. A new kind must be placed on the right side of that border.
    enum Kind { Literal, Null, Field, Func, Compare, Like, In, IsNull, And, Or, Not };
    Kind K;
    QVariant Value; // Literal
    QString Text;   // Field: the listed name; Func: "upper"/"lower"; Compare: the operator
    std::unique_ptr<TNode> Left, Right, Escape;
    std::vector<std::unique_ptr<TNode>> Items; // In
    bool Negated = false;                      // IsNull

    explicit TNode(Kind k) : K(k) {}
    bool IsCondition() const { return K >= Compare; }
};
using PNode = std::unique_ptr<TNode>;

// Recursive descent over the tokens, one method per level of precedence: OR binds loosest, then
// AND, then NOT, then the comparisons. So "A=1 OR B=2 AND C=3" becomes A=1 OR (B=2 AND C=3). It
// keeps references to the filter and the field list, which must outlive it; the tree it returns
// holds its own copies.
class TParser {
public:
    TParser(const QString& filter, const QStringList& fieldNames)
        : FFilter(filter), FFields(fieldNames), FTokens(Tokenize(filter))
    {
    }

    PNode ParseAll()
    {
        PNode node = RequireCondition(ParseCondition());
        // Catches what is left after a complete condition, such as the B in "A = 1 B = 2".
        if (Peek().Kind != TTok::End)
            Error(QStringLiteral("unexpected \"%1\"").arg(Describe(Peek())));
        return node;
    }

private:
    const QString& FFilter;
    const QStringList& FFields;
    std::vector<TToken> FTokens;
    size_t FPos = 0;

    // Looking beyond the last token gives End again, so looking ahead needs no bounds check.
    // Tokenize never returns an empty list, which keeps size() - 1 valid.
    const TToken& Peek(size_t ahead = 0) const { return FTokens[std::min(FPos + ahead, FTokens.size() - 1)]; }
    // Does not step past End, so the position stays on a real token.
    const TToken& Take() { return FTokens[FPos < FTokens.size() - 1 ? FPos++ : FPos]; }
    bool IsWord(const TToken& t, const char* word) const
    {
        return t.Kind == TTok::Name && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool TakeWord(const char* word)
    {
        if (!IsWord(Peek(), word))
            return false;
        ++FPos;
        return true;
    }
    [[noreturn]] void Error(const QString& detail) const { SyntaxError(FFilter, Peek().Pos, detail); }
    static QString Describe(const TToken& t)
    {
        switch (t.Kind) {
        case TTok::End:
            return QStringLiteral("end of text");
        case TTok::LParen:
            return QStringLiteral("(");
        case TTok::RParen:
            return QStringLiteral(")");
        case TTok::Comma:
            return QStringLiteral(",");
        case TTok::Number:
            return t.Value.toString();
        default:
            return t.Text;
        }
    }
    void Expect(TTok kind, const char* what)
    {
        if (Peek().Kind != kind)
            Error(QStringLiteral("%1 expected instead of \"%2\"").arg(QLatin1String(what), Describe(Peek())));
        ++FPos;
    }

    // May give a bare value, which only a parenthesis ("(NAME) = 'X'") accepts.
    PNode ParseCondition()
    {
        PNode left = ParseAnd();
        while (TakeWord("or"))
            left = Binary(TNode::Or, std::move(left), ParseAnd());
        return left;
    }

    PNode ParseAnd()
    {
        PNode left = ParseNot();
        while (TakeWord("and"))
            left = Binary(TNode::And, std::move(left), ParseNot());
        return left;
    }

    PNode ParseNot()
    {
        // Calls itself, so NOT may be repeated. As the operand is a single predicate, "NOT A = 1
        // AND B = 2" negates only the first comparison.
        if (TakeWord("not")) {
            auto node = std::make_unique<TNode>(TNode::Not);
            node->Left = RequireCondition(ParseNot());
            return node;
        }
        return ParsePredicate();
    }

    PNode RequireCondition(PNode node) const
    {
        if (!node->IsCondition())
            Error(QStringLiteral("comparison expected before \"%1\"").arg(Describe(Peek())));
        return node;
    }

    PNode Binary(TNode::Kind kind, PNode left, PNode right) const
    {
        auto node = std::make_unique<TNode>(kind);
        node->Left = RequireCondition(std::move(left));
        node->Right = RequireCondition(std::move(right));
        return node;
    }

    PNode ParsePredicate()
    {
        PNode left = ParseOperand();
        // A finished condition needs no operator after it. A bare value before ")" is handed up:
        // in "(NAME) = 'X'" the inner call returns the field, ParseOperand takes the parenthesis,
        // and the outer call goes on with "=". Elsewhere RequireCondition refuses a value that
        // stands where a condition is needed.
        if (left->IsCondition() || Peek().Kind == TTok::RParen)
            return left;
        const TToken& t = Peek();
        if (t.Kind == TTok::Op) {
            auto node = std::make_unique<TNode>(TNode::Compare);
            node->Text = Take().Text;
            // Both spellings become one here, so the emitter has to test for "<>" alone.
            if (node->Text == u"!=")
                node->Text = QStringLiteral("<>");
            node->Left = std::move(left);
            node->Right = ParseValue();
            return node;
        }
        if (TakeWord("is")) {
            auto node = std::make_unique<TNode>(TNode::IsNull);
            node->Negated = TakeWord("not");
            if (!TakeWord("null"))
                Error(QStringLiteral("NULL expected"));
            node->Left = std::move(left);
            return node;
        }
        // NOT is taken only when LIKE or IN follows. Otherwise it stays the current token, and the
        // error below names it and gives its position.
        const bool negated = IsWord(t, "not") && (IsWord(Peek(1), "like") || IsWord(Peek(1), "in"));
        if (negated)
            ++FPos;
        PNode node;
        if (TakeWord("like")) {
            node = std::make_unique<TNode>(TNode::Like);
            node->Left = std::move(left);
            node->Right = ParseValue();
            if (TakeWord("escape"))
                node->Escape = ParseValue();
        } else if (TakeWord("in")) {
            node = std::make_unique<TNode>(TNode::In);
            node->Left = std::move(left);
            Expect(TTok::LParen, "\"(\"");
            for (;;) {
                node->Items.push_back(ParseValue());
                if (Peek().Kind != TTok::Comma)
                    break;
                ++FPos;
            }
            Expect(TTok::RParen, "\")\"");
        } else {
            Error(QStringLiteral("comparison expected instead of \"%1\"").arg(Describe(t)));
        }
        if (!negated)
            return node;
        // "A NOT IN (1, 2)" becomes the same tree as "NOT A IN (1, 2)", so both treat a missing
        // value alike.
        auto notNode = std::make_unique<TNode>(TNode::Not);
        notNode->Left = std::move(node);
        return notNode;
    }

    PNode ParseValue()
    {
        PNode node = ParseOperand();
        if (node->IsCondition())
            Error(QStringLiteral("value expected"));
        return node;
    }

    // A value, or a parenthesised condition.
    PNode ParseOperand()
    {
        const TToken& t = Peek();
        switch (t.Kind) {
        case TTok::LParen: {
            ++FPos;
            PNode inner = ParseCondition();
            Expect(TTok::RParen, "\")\"");
            return inner;
        }
        case TTok::Number:
        case TTok::Text: {
            auto node = std::make_unique<TNode>(TNode::Literal);
            // The type of the value is what later tells text from number: '5' is stored as a
            // QString and 5 as an integer, and the emitter chooses collation and partial matching
            // by it.
            node->Value = t.Kind == TTok::Number ? t.Value : QVariant(t.Text);
            ++FPos;
            return node;
        }
        case TTok::QuotedName:
            return FieldNode(Take());
        case TTok::Name:
            break;
        default:
            Error(QStringLiteral("value expected instead of \"%1\"").arg(Describe(t)));
        }
        if (IsWord(t, "null")) {
            ++FPos;
            return std::make_unique<TNode>(TNode::Null);
        }
        if (IsWord(t, "true") || IsWord(t, "false")) {
            auto node = std::make_unique<TNode>(TNode::Literal);
            node->Value = qlonglong(IsWord(t, "true") ? 1 : 0);
            ++FPos;
            return node;
        }
        // Without a parenthesis after it, upper or lower is read as an ordinary field name.
        if ((IsWord(t, "upper") || IsWord(t, "lower")) && Peek(1).Kind == TTok::LParen) {
            auto node = std::make_unique<TNode>(TNode::Func);
            node->Text = Take().Text.toLower();
            ++FPos;
            node->Left = ParseValue();
            Expect(TTok::RParen, "\")\"");
            return node;
        }
        // A keyword where a value belongs is a mistake in the grammar, reported as such rather
        // than as an unknown field. A field with such a name has to be quoted.
        for (const char* word : {"and", "or", "not", "like", "in", "is", "escape"})
            if (IsWord(t, word))
                Error(QStringLiteral("value expected instead of \"%1\"").arg(t.Text));
        return FieldNode(Take());
    }

    // Matches without regard to case but stores the listed spelling, so the SQL carries the name
    // as the caller gave it. If two names differ only in case, the first in the list wins.
    PNode FieldNode(const TToken& t)
    {
        for (const QString& name : FFields) {
            if (name.compare(t.Text, Qt::CaseInsensitive) == 0) {
                auto node = std::make_unique<TNode>(TNode::Field);
                node->Text = name;
                return node;
            }
        }
        throw EDatabaseError(
            QStringLiteral("Field '%1' not found in filter expression \"%2\"").arg(t.Text, FFilter));
    }
};

// Writes the tree as SQL and appends to the caller's parameter list while doing so. Conditions
// come out in parentheses, so the grouping of the tree holds whatever the precedence rules of the
// engine.
class TEmitter {
public:
    TEmitter(const TFilterOptions& options, QVariantList& params) : FOptions(options), FParams(params) {}

    QString Emit(const TNode& n)
    {
        switch (n.K) {
        case TNode::Literal:
            FParams.append(n.Value);
            return QStringLiteral("?");
        case TNode::Null:
            return QStringLiteral("NULL");
        case TNode::Field:
            return QLatin1Char('"') + QString(n.Text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                   QLatin1Char('"');
        // Parameters are numbered by position, so each operand is emitted in its own statement,
        // left to right (the operands of + are evaluated in no fixed order).
        case TNode::Func:
            return n.Text + QLatin1Char('(') + Emit(*n.Left) + QLatin1Char(')');
        case TNode::Compare:
            return EmitCompare(n);
        // Pattern and escape character are passed on as they are. A trailing "*" has no special
        // meaning here, unlike in = and <>.
        case TNode::Like: {
            QString sql = QLatin1Char('(') + Emit(*n.Left);
            sql += QStringLiteral(" LIKE ") + Emit(*n.Right);
            if (n.Escape)
                sql += QStringLiteral(" ESCAPE ") + Emit(*n.Escape);
            return sql + QLatin1Char(')');
        }
        case TNode::In: {
            bool text = false;
            // One item that is not a number literal is enough to compare as text. The collation
            // goes on the left operand, because that is the one IN compares by.
            for (const PNode& item : n.Items)
                text = text || !IsNumber(*item);
            QString sql = QLatin1Char('(') + Collated(Emit(*n.Left), text) + QStringLiteral(" IN (");
            for (size_t i = 0; i < n.Items.size(); ++i)
                sql += (i ? QStringLiteral(", ") : QString()) + Emit(*n.Items[i]);
            return sql + QStringLiteral("))");
        }
        case TNode::IsNull:
            return QLatin1Char('(') + Emit(*n.Left) +
                   (n.Negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
        case TNode::And:
        case TNode::Or: {
            QString sql = QLatin1Char('(') + Emit(*n.Left);
            sql += (n.K == TNode::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + Emit(*n.Right);
            return sql + QLatin1Char(')');
        }
        // For a row without NAME, NOT (NAME = 'A') runs as unknown, then COALESCE gives 0, then
        // NOT 0 is true, so the row is kept.
        case TNode::Not:
            // A comparison on a missing value is unknown in SQL; here it is false, so NOT makes it true.
            return QStringLiteral("(NOT COALESCE(") + Emit(*n.Left) + QStringLiteral(", 0))");
        }
        return {};
    }

private:
    const TFilterOptions& FOptions;
    QVariantList& FParams;

    // The collation only matters between texts; a number keeps the plain form, which an integer key
    // can search.
    QString Collated(const QString& operand, bool text = true) const
    {
        return FOptions.CaseInsensitive && text ? operand + QStringLiteral(" COLLATE NOCASE") : operand;
    }

    static bool IsNumber(const TNode& n)
    {
        return n.K == TNode::Literal && n.Value.typeId() != QMetaType::QString;
    }

    static bool IsPartialText(const TNode& n)
    {
        return n.K == TNode::Literal && n.Value.typeId() == QMetaType::QString &&
               n.Value.toString().endsWith(u'*');
    }

    // Writes a comparison in one of three forms: a test for NULL, a comparison of the leading
    // characters when a text literal ends in "*", or a plain comparison. The first two apply to =
    // and <> only.
    QString EmitCompare(const TNode& n)
    {
        const bool equality = n.Text == u"=" || n.Text == u"<>";
        const TNode* left = n.Left.get();
        const TNode* right = n.Right.get();
        // Lets "NULL = NAME" give the same test as "NAME = NULL". Only the local pointers are
        // swapped, so an ordering comparison below still sees its operands in their written order.
        if (left->K == TNode::Null)
            std::swap(left, right);
        if (right->K == TNode::Null && equality)
            return QLatin1Char('(') + Emit(*left) +
                   (n.Text == u"=" ? QStringLiteral(" IS NULL)") : QStringLiteral(" IS NOT NULL)"));

        // = and <> give a true or false answer for a missing value too (IS / IS NOT). Against a
        // value that is there, = is the same test (a missing value is false either way, also under
        // NOT, which treats unknown as false) and lets the engine search an index.
        const bool againstValue = n.Left->K == TNode::Literal || n.Right->K == TNode::Literal;
        // The standard spelling of IS / IS NOT, which both engines take.
        const QString op = n.Text == u"=" && againstValue ? QStringLiteral("=")
                           : n.Text == u"="               ? QStringLiteral("IS NOT DISTINCT FROM")
                           : n.Text == u"<>"              ? QStringLiteral("IS DISTINCT FROM")
                                                          : n.Text;
        // With NAME = 'Sm*' the prefix is Sm and the SQL is (substr("NAME", 1, 2) = ?). The
        // pattern may stand on either side, since equality is symmetric. With <> the operator is
        // IS DISTINCT FROM, so a row without NAME matches too.
        if (equality && !FOptions.NoPartialCompare && (IsPartialText(*n.Right) || IsPartialText(*n.Left))) {
            const TNode& text = IsPartialText(*n.Right) ? *n.Right : *n.Left;
            const TNode& other = &text == n.Right.get() ? *n.Left : *n.Right;
            QString prefix = text.Value.toString();
            prefix.chop(1);
            const qsizetype length = prefix.toUcs4().size(); // substr counts characters, not UTF-16 units
            const QString sql =
                QStringLiteral("(%1 %2 ?)")
                    .arg(Collated(
                             QStringLiteral("substr(%1, 1, %2)").arg(Emit(other), QString::number(length))),
                         op);
            // Appended after Emit(other) has run, because that operand may add parameters of its
            // own and its placeholders stand before this one.
            FParams.append(prefix);
            return sql;
        }
        const QString l = Emit(*n.Left);
        const QString r = Emit(*n.Right);
        // A collation on the left operand governs the whole comparison, so the right one needs
        // none. The single arg call also leaves a percent sign within a field name untouched.
        return QStringLiteral("(%1 %2 %3)")
            .arg(Collated(l, !IsNumber(*n.Left) && !IsNumber(*n.Right)), op, r);
    }
};

} // namespace

// A blank filter gives an empty Where and no parameters, and is not an error. Otherwise the whole
// text is parsed before any SQL is written, so a syntax error never leaves a half-built result.
TFilterSql TranslateFilter(const QString& filter, const QStringList& fieldNames,
                           const TFilterOptions& options)
{
    TFilterSql result;
    if (filter.trimmed().isEmpty())
        return result;
    TParser parser(filter, fieldNames);
    const PNode root = parser.ParseAll();
    TEmitter emitter(options, result.Params);
    result.Where = emitter.Emit(*root);
    return result;
}
