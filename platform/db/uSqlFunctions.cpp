/*
 * Gives a SQLite connection the program's own case mapping, LIKE, rounding, substring counting and
 * NOCASE collation. RegisterSqlFunctions installs them under the names of SQLite's built-ins where
 * those exist, and the engine then calls them back while it runs statements. The functions answer
 * NULL for a NULL argument before they fetch anything as text or number. LIKE and NOCASE go
 * through the same decoding and folding of code points, so both agree on which letters are equal.
 * No state is kept between calls, which the deterministic flag given at registration relies on.
 */
#include "platform/db/uSqlFunctions.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A byte that is not valid UTF-8 decodes to a value above every code point, so every text still
// has one fixed order.
constexpr char32_t kInvalidBase = 0x110000;
// LIKE pattern wildcards, outside both ranges above.
constexpr char32_t kAnyOne = 0xFFFFFFFF;
constexpr char32_t kAnyMany = 0xFFFFFFFE;

// Reads one character at p and moves p past it; the caller must make sure that p < end. After a
// malformed sequence only the lead byte is consumed, so decoding resumes at the next byte and the
// callers' loops still come to an end.
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end)
{
    const unsigned lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return kInvalidBase + lead;
    }
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i) {
        if (q >= end || (*q & 0xC0) != 0x80)
            return kInvalidBase + lead;
        // Each continuation byte adds six bits: for C3 A4 the lead leaves 0x03, and (0x03 << 6) |
        // 0x24 gives 0xE4, "ä".
        cp = (cp << 6) | (*q++ & 0x3F);
    }
    p = q;
    return cp;
}

char32_t Fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // Values for invalid bytes lie outside Unicode and pass through unfolded. Folding maps one
    // code point to one code point, so a text keeps its length in characters.
    return c > 0x10FFFF ? c : QChar::toCaseFolded(c);
}

std::u32string FoldedText(std::string_view text)
{
    std::u32string out;
    // A character takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    auto z = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = z + text.size();
    while (z < end)
        out.push_back(Fold(DecodeUtf8(z, end)));
    return out;
}

// The lengths are in bytes and the texts need not end in a zero. Indexes on a NOCASE column are
// stored in the order this function gives, so a change to its results leaves existing indexes out
// of order until they are rebuilt.
int NoCaseCompare(void*, int n1, const void* s1, int n2, const void* s2)
{
    auto p1 = static_cast<const unsigned char*>(s1);
    auto p2 = static_cast<const unsigned char*>(s2);
    const unsigned char* end1 = p1 + n1;
    const unsigned char* end2 = p2 + n2;
    while (p1 < end1 && p2 < end2) {
        const char32_t c1 = Fold(DecodeUtf8(p1, end1));
        const char32_t c2 = Fold(DecodeUtf8(p2, end2));
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
    }
    // At least one text has run out here, and the shorter one sorts first: "ab" against "abc"
    // gives 0 - 1 = -1, and equal texts give 0.
    return (p1 < end1) - (p2 < end2);
}

bool AnyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// The arguments as UTF-8 texts; false, with the error set, when the engine runs out of memory.
bool TextArgs(sqlite3_context* ctx, int argc, sqlite3_value** argv, std::string_view* out)
{
    for (int i = 0; i < argc; ++i) {
        // Numbers are converted to text here, so upper(12) works on "12". Callers must rule out
        // NULL first, because a null pointer is taken for lack of memory. The byte count is asked
        // for after this call, as the conversion may change it; the views point into the engine's
        // memory and hold only during the callback.
        const auto z = sqlite3_value_text(argv[i]);
        if (!z) {
            sqlite3_result_error_nomem(ctx);
            return false;
        }
        out[i] = std::string_view(reinterpret_cast<const char*>(z), sqlite3_value_bytes(argv[i]));
    }
    return true;
}

template <bool ToUpper> void ChangeCase(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string_view text;
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    if (!TextArgs(ctx, 1, argv, &text))
        return;
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    // ASCII text keeps its length and is changed byte by byte, without the detour through UTF-16.
    // Other text goes through QString, where the length may change: upper of "ß" is "SS".
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (ToUpper && c >= 'a' && c <= 'z')
                c = char(c - 32);
            else if (!ToUpper && c >= 'A' && c <= 'Z')
                c = char(c + 32);
        }
        // SQLITE_TRANSIENT makes the engine copy the bytes, as out is gone once the function
        // returns.
        return sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
    }
    const QString s = QString::fromUtf8(text.data(), text.size());
    const QByteArray out = (ToUpper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// like(pattern, text[, escape]), which SQLite calls for "text LIKE pattern [ESCAPE escape]".
void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string_view args[3]; // pattern, text, escape
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    if (!TextArgs(ctx, argc, argv, args))
        return;
    // A new limit of -1 only asks for the current one. It is compared with the pattern's size in
    // bytes, before any decoding.
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (args[0].size() > size_t(limit))
        return sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
    char32_t escape = kAnyOne; // matches no pattern character
    if (argc == 3) {
        // Folded like the pattern, so that the two can be compared. The length is counted in code
        // points: one non-ASCII letter is accepted, an empty text is refused.
        const std::u32string e = FoldedText(args[2]);
        if (e.size() != 1)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        escape = e[0];
    }

    std::u32string pattern;
    const std::u32string raw = FoldedText(args[0]);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char32_t c = raw[i];
        // The escape is tested before the wildcards, so with ESCAPE '\' the pattern "10\%" matches
        // only the text "10%". An escape at the very end has nothing to protect and goes on to the
        // tests below.
        if (c == escape && i + 1 < raw.size())
            pattern.push_back(raw[++i]);
        else if (c == '%')
            pattern.push_back(kAnyMany);
        else if (c == '_')
            pattern.push_back(kAnyOne);
        else
            pattern.push_back(c);
    }
    const std::u32string text = FoldedText(args[1]);

    // Wildcard match that backtracks only to the last %: linear in practice.
    size_t ti = 0, pi = 0, starP = std::u32string::npos, starT = 0;
    while (ti < text.size()) {
        if (pi < pattern.size() && pattern[pi] == kAnyMany) {
            // The % is first tried as an empty run; its place and the text position are kept for a
            // retry.
            starP = pi++;
            starT = ti;
        } else if (pi < pattern.size() && (pattern[pi] == kAnyOne || pattern[pi] == text[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::u32string::npos) {
            // On a mismatch the last % takes in one more character and matching restarts behind
            // it. For "%ab" on "aab", the b fails against the second a, starT becomes 1, and "ab"
            // then matches from there.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return sqlite3_result_int(ctx, 0);
        }
    }
    // With the text used up, only % can still match: "ab" fits "ab%%" but not "ab_".
    while (pi < pattern.size() && pattern[pi] == kAnyMany)
        ++pi;
    sqlite3_result_int(ctx, pi == pattern.size());
}

// The program's rounding of money (RoundMoney: halves away from zero on the value as a decimal of 15
// significant digits), so that SQL and code agree on every amount, on both engines.
void RoundValue(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const double x = sqlite3_value_double(argv[0]);
    int digits = argc == 2 ? sqlite3_value_int(argv[1]) : 0;
    // A negative count of digits acts as 0 and a large one as 30. The unit handed to RoundMoney is
    // 10^-digits, so 2 digits give 0.01.
    digits = digits < 0 ? 0 : digits > 30 ? 30 : digits;
    if (!std::isfinite(x))
        return sqlite3_result_double(ctx, x);
    // An exception must not travel through the engine's C code, so it is turned into an SQL error.
    try {
        sqlite3_result_double(ctx, RoundMoney(x, std::pow(10.0, -digits)));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void Occurs(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    std::string_view args[2]; // needle, text
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    if (!TextArgs(ctx, argc, argv, args))
        return;
    // Whole UTF-8 sequences never match inside another character, so bytes will do.
    const std::string_view needle = args[0];
    const std::string_view hay = args[1];
    sqlite3_int64 count = 0;
    // An empty needle would be found again at the same place for ever, hence the test. Stepping on
    // by the needle's length rules out overlaps: "aa" occurs once in "aaa" and twice in "aaaa".
    if (!needle.empty())
        for (size_t at = hay.find(needle); at != std::string_view::npos;
             at = hay.find(needle, at + needle.size()))
            ++count;
    sqlite3_result_int64(ctx, count);
}

} // namespace

void RegisterSqlFunctions(sqlite3* db)
{
    using TFunc = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct TEntry {
        const char* Name;
        int Args;
        TFunc Func;
    };
    // The engine picks a function by name and number of arguments, so each accepted count needs
    // its own entry.
    static const TEntry functions[] = {
        {"upper", 1, ChangeCase<true>},
        {"lower", 1, ChangeCase<false>},
        {"like", 2, Like},
        {"like", 3, Like},
        {"round", 1, RoundValue},
        {"round", 2, RoundValue},
        {"occurs", 2, Occurs},
    };
    // DETERMINISTIC lets the engine evaluate a call with constant arguments once and allows the
    // functions in index expressions; INNOCUOUS allows them in views and triggers even where the
    // schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const TEntry& f : functions) {
        if (sqlite3_create_function_v2(db, f.Name, f.Args, flags, nullptr, f.Func, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throw EDatabaseError(QStringLiteral("Cannot register the SQL function %1: %2")
                                     .arg(QLatin1String(f.Name), QString::fromUtf8(sqlite3_errmsg(db))));
    }
    if (sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, NoCaseCompare, nullptr) != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Cannot register the NOCASE collation: %1")
                                 .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}
