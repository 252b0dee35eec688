/*
 * Turns RTF into plain text and back, with file versions of both. The reader makes one pass over
 * the bytes. A stack with a state per open group says whether text is dropped and how many
 * fallback characters follow a Unicode escape, while the code page and the count still to drop
 * belong to the whole call. Text goes out through one local function that applies both rules;
 * Unicode escapes append to the result directly.
 */
#include "platform/rtl/uRtfText.h"

#include "platform/rtl/uExceptions.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <cctype>
#include <vector>

namespace {

// Copied when a group opens and discarded when it closes, so a change made inside a group ends
// with it.
struct TRtfGroupState {
    bool Skip = false;   // a destination whose text is not body text
    int UnicodeSkip = 1; // \ucN: characters that stand after \uN for readers without Unicode
};

bool RtfIsSkippedDestination(const QByteArray& word)
{
    static const char* const skipped[] = {
        "fonttbl",           "colortbl", "stylesheet", "info",     "pict",      "header",      "footer",
        "headerl",           "headerr",  "footerl",    "footerr",  "footnote",  "object",      "listtable",
        "listoverridetable", "rsidtbl",  "generator",  "xmlnstbl", "themedata", "latentstyles"};
    for (const char* s : skipped)
        if (word == s)
            return true;
    return false;
}

// A single-byte character of the document's code page (Windows-1252 unless \ansicpgN says otherwise).
QString RtfCodePageChar(unsigned char byte, int codePage)
{
    // A page that Qt cannot decode falls back to Windows-1252, and failing that the byte is taken
    // as Latin-1.
    QStringDecoder decoder(QStringLiteral("windows-%1").arg(codePage).toLatin1().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder("windows-1252");
    if (!decoder.isValid())
        return QString(QChar(byte));
    const char c = char(byte);
    return decoder.decode(QByteArrayView(&c, 1));
}

} // namespace

QString RtfToPlainText(const QByteArray& rtf)
{
    if (!rtf.trimmed().startsWith("{\\rtf"))
        return QString::fromUtf8(rtf);
    QString out;
    std::vector<TRtfGroupState> stack{TRtfGroupState{}};
    int codePage = 1252;
    int pendingSkip = 0; // fallback characters still to drop after a \uN
    const qsizetype n = rtf.size();
    const auto put = [&](const QString& text) {
        if (stack.back().Skip)
            return;
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        out += text;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            stack.push_back(stack.back());
            continue;
        }
        if (c == '}') {
            // The bottom state stays, so a surplus "}" cannot empty the stack that back() reads.
            if (stack.size() > 1)
                stack.pop_back();
            // A count left over ends with the group, so it cannot eat text after the brace.
            pendingSkip = 0;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            put((unsigned char)c < 0x80 ? QString(QLatin1Char(c))
                                        : RtfCodePageChar((unsigned char)c, codePage));
            continue;
        }
        if (++i >= n)
            break;
        const char d = rtf[i];
        if (d == '\\' || d == '{' || d == '}') {
            put(QString(QLatin1Char(d)));
            continue;
        }
        if (d == '*') { // an optional destination this reader does not know
            stack.back().Skip = true;
            continue;
        }
        if (d == '\'') {
            if (i + 2 < n) {
                bool ok = false;
                const int byte = rtf.mid(i + 1, 2).toInt(&ok, 16);
                i += 2;
                if (ok)
                    put(RtfCodePageChar((unsigned char)byte, codePage));
            }
            continue;
        }
        if (d == '~') {
            put(QString(QChar(0xA0)));
            continue;
        }
        if (d == '\r' || d == '\n') { // "\" before a line end is a paragraph
            put(QStringLiteral("\n"));
            continue;
        }
        if (!std::isalpha((unsigned char)d))
            continue; // other control symbols (\-, \_ , \:) carry no text here
        qsizetype j = i;
        while (j < n && std::isalpha((unsigned char)rtf[j]))
            ++j;
        const QByteArray word = rtf.mid(i, j - i);
        bool hasParam = false;
        int param = 0;
        qsizetype k = j;
        if (k < n && (rtf[k] == '-' || std::isdigit((unsigned char)rtf[k]))) {
            qsizetype p = k + 1;
            while (p < n && std::isdigit((unsigned char)rtf[p]))
                ++p;
            // A lone "-" or a number too large for int leaves hasParam false, and the word then
            // counts as having no parameter.
            param = rtf.mid(k, p - k).toInt(&hasParam);
            k = p;
        }
        if (k < n && rtf[k] == ' ')
            ++k; // the delimiting blank belongs to the control word
        // The loop's own ++i then lands on k, the first byte after the word.
        i = k - 1;
        if (word == "par" || word == "line" || word == "sect" || word == "page")
            put(QStringLiteral("\n"));
        else if (word == "tab")
            put(QStringLiteral("\t"));
        else if (word == "ansicpg" && hasParam)
            codePage = param;
        else if (word == "uc" && hasParam)
            stack.back().UnicodeSkip = param;
        else if (word == "u" && hasParam) {
            // The parameter is a signed 16-bit number: -4096 becomes 61440, which is U+F000. A
            // character past U+FFFF comes as two escapes whose surrogate halves join up in the
            // result.
            const int code = param < 0 ? param + 65536 : param;
            if (!stack.back().Skip) {
                pendingSkip = 0;
                out += QChar(char16_t(code));
            }
            pendingSkip = stack.back().UnicodeSkip;
        } else if (RtfIsSkippedDestination(word))
            stack.back().Skip = true;
    }
    // A last paragraph mark ends the text; it is no empty line of its own.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QByteArray PlainTextToRtf(const QString& text)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\uc1\\pard\\f0\\fs20 ";
    QString normalized = text;
    // CR LF must go first; otherwise each pair would become two line feeds and so two paragraphs.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QChar ch : normalized) {
        const char16_t u = ch.unicode();
        if (u == '\n')
            rtf += "\\par\n";
        else if (u == '\t')
            rtf += "\\tab ";
        else if (u == '\\' || u == '{' || u == '}')
            rtf += '\\' + QByteArray(1, char(u));
        else if (u >= 0x20 && u < 0x80)
            rtf += char(u);
        else if (u < 0x20)
            continue; // other control characters have no place in the text
        else
            rtf += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
    // The reader drops one line feed at the end, so this closing mark does not come back as an
    // extra line.
    rtf += "\\par\n}\n";
    return rtf;
}

QString ReadRtfTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString()));
    return RtfToPlainText(file.readAll());
}

void WriteRtfTextFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    const QByteArray rtf = PlainTextToRtf(text);
    // If opening or writing fails, commit() is not reached, and QSaveFile discards its temporary
    // file and leaves the old one in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size() || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
}
