/*
 * Builds a complete mail message as bytes ready for sending, and reads and checks typed address
 * lists. EncodeMailMessage writes the headers and then the content: one text part, a plain and
 * HTML pair, or either of these followed by attachments in an outer multipart. Each part function
 * returns its own Content-Type lines together with its content, so the same bytes can finish the
 * message header or stand inside a multipart. Free text reaches a header through OneLine and one
 * of the encoders, so it cannot start a header of its own. Bcc addresses are not written to the
 * message; only Recipients gives them.
 */
#include "platform/net/uMailMessage.h"

#include "platform/rtl/uExceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// Control characters count as not plain, a tab included, so such text gets encoded. An empty text
// is plain.
bool IsPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Header values are one line: a CR or LF typed into a subject or name becomes a blank.
QString OneLine(QString text)
{
    // The pair has to go first, or a CRLF would become two blanks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The count must be a multiple of 4, because the buffer is filled in 32-bit steps and a remainder
// would stay uninitialised. The result has two digits per byte: 12 gives 24.
QByteArray RandomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

QByteArray EncodeDisplayName(const QString& name)
{
    // An encoded-word is not recognised inside quotes, so a name that needs encoding never gets
    // them.
    if (!IsPlainAscii(name))
        return EncodeHeaderText(name);
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool needsQuotes = false;
    for (QChar c : name)
        needsQuotes = needsQuotes || specials.contains(c);
    if (!needsQuotes)
        return name.toLatin1();
    QByteArray quoted = name.toLatin1();
    // Backslashes are doubled first; the other way round, those just put before the quotes would
    // be doubled too.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

// Without a name the bare address is written, with no angle brackets.
QByteArray EncodeAddress(const TMailAddress& a)
{
    const QString name = OneLine(a.Name).trimmed();
    const QByteArray address = OneLine(a.Address).trimmed().toUtf8();
    if (name.isEmpty())
        return address;
    return EncodeDisplayName(name) + " <" + address + '>';
}

QByteArray AddressHeader(const char* name, const QList<TMailAddress>& list)
{
    QByteArray line = QByteArray(name) + ": ";
    for (int i = 0; i < list.size(); ++i) {
        // Each further address goes on a line of its own; the blank after the CRLF marks it as a
        // continuation of the same header.
        if (i > 0)
            line += "," + CRLF + ' ';
        line += EncodeAddress(list[i]);
    }
    return line + CRLF;
}

// Accepts CRLF, CR and LF as line ends. The pair is replaced first so that it counts as one break,
// and a text that ends in a break gives an empty last line.
QStringList TextLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// Quoted-printable (RFC 2045): lines of at most 76 characters with soft breaks; blanks before a line
// end are encoded so that no transport can strip them.
QByteArray QuotedPrintable(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QStringList lines = TextLines(text);
    for (int li = 0; li < lines.size(); ++li) {
        const QByteArray line = lines[li].toUtf8();
        int column = 0;
        for (int i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i == line.size() - 1;
            QByteArray token;
            // Works on UTF-8 bytes, so a character outside ASCII becomes several escapes: é is C3
            // A9 and gives "=C3=A9". The equals sign must be escaped because it introduces
            // escapes.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                token = QByteArray(1, char(c));
            else {
                const char encoded[] = {'=', hex[c >> 4], hex[c & 15]};
                token = QByteArray(encoded, 3);
            }
            // The limit is 75 because the soft break adds its own "=" as the 76th character.
            // Tokens are added whole, so an escape is not cut: at column 73 a three-character one
            // would reach 76 and moves to the next line.
            if (column + token.size() > 75) {
                out += "=" + CRLF;
                column = 0;
            }
            out += token;
            column += int(token.size());
        }
        // The original breaks go between the lines, and the return adds one more CRLF, so an empty
        // text still gives one line end.
        if (li < lines.size() - 1)
            out += CRLF;
    }
    return out + CRLF;
}

QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // One CRLF per full line and one for the rest: 100 bytes give 136 characters in lines of 76
    // and 60, and 136 + 2 + 2 = 140 is just what is needed.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + CRLF;
    return out;
}

// The doubled CRLF is the empty line that separates a part's headers from its content.
QByteArray TextPart(const QString& text, const char* subtype)
{
    return QByteArray("Content-Type: text/") + subtype + "; charset=UTF-8" + CRLF +
           "Content-Transfer-Encoding: quoted-printable" + CRLF + CRLF + QuotedPrintable(text);
}

QByteArray Multipart(const char* subtype, const QList<QByteArray>& parts)
{
    // "=_" cannot occur in quoted-printable, where "=" is followed by hex digits or a line end,
    // nor in base64, which has no underscore. The random digits keep a nested multipart's boundary
    // apart from the outer one.
    const QByteArray boundary = "=_Part_" + RandomHex(12);
    QByteArray out = QByteArray("Content-Type: multipart/") + subtype + ";" + CRLF + " boundary=\"" +
                     boundary + "\"" + CRLF + CRLF + "This is a multi-part message in MIME format." + CRLF;
    // The CRLF before the dashes belongs to the delimiter and not to the part in front of it. The
    // two dashes after the last boundary close the multipart.
    for (const QByteArray& part : parts)
        out += CRLF + "--" + boundary + CRLF + part;
    return out + CRLF + "--" + boundary + "--" + CRLF;
}

bool IsToken(const QByteArray& s)
{
    if (s.isEmpty())
        return false;
    // Bytes above ASCII are refused whether char is signed or not: they are negative and so below
    // the first limit, or above the second.
    for (char c : s)
        if (c <= 0x20 || c >= 0x7F || QByteArray("()<>@,;:\\\"/[]?=").contains(c))
            return false;
    return true;
}

QByteArray SafeContentType(const QString& type, const QString& fileName)
{
    // An empty type is looked up by the file's extension. Characters outside Latin-1 turn into
    // "?", which IsToken refuses. A type with parameters, such as "text/plain; charset=x", fails
    // as well because of its ";" and falls back to the general binary type.
    const QByteArray t = (type.isEmpty() ? MimeTypeOfExtension(fileName) : type).toLatin1().toLower();
    const int slash = t.indexOf('/');
    if (slash > 0 && IsToken(t.left(slash)) && IsToken(t.mid(slash + 1)))
        return t;
    return "application/octet-stream";
}

// A parameter of a header as its own folded line(s), each behind a blank: key="value" for short plain
// ASCII; else RFC 2231's extended form key*=UTF-8''%xx..., cut into numbered continuations
// (key*0*=, key*1*=, ...) when it would not fit on a line of 78 characters. A percent escape is never
// cut.
QByteArray ParameterLines(const QByteArray& key, const QString& value)
{
    constexpr qsizetype LineLimit = 78;
    if (IsPlainAscii(value)) {
        QByteArray quoted = value.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        const QByteArray line = ' ' + key + "=\"" + quoted + '"';
        if (line.size() < LineLimit)
            return line;
    }
    // The characters listed stay readable. The apostrophe is escaped because it separates the
    // charset and language in front of the value. A percent sign is escaped too, so each "%" in
    // the result starts an escape, which the cutting below relies on.
    const QByteArray encoded = "UTF-8''" + value.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
    if (1 + key.size() + 2 + encoded.size() < LineLimit)
        return ' ' + key + "*=" + encoded;
    QByteArray out;
    qsizetype pos = 0;
    for (int n = 0; pos < encoded.size(); ++n) {
        const QByteArray head = ' ' + key + '*' + QByteArray::number(n) + "*=";
        // For "filename" the first head, " filename*0*=", has 13 characters, which leaves 78 - 2 -
        // 13 = 63 for the value. From part 10 on the number has two digits and leaves 62.
        qsizetype take = qMin(encoded.size() - pos, LineLimit - 2 - head.size()); // and the ";"
        // Back off so that no "%xx" is split between two lines.
        if (pos + take < encoded.size()) {
            // A "%" in the last place has lost both its digits and moves to the next line; one
            // place earlier it has lost one digit, so two characters move. Third from the end, the
            // escape is complete.
            if (encoded[pos + take - 1] == '%')
                take -= 1;
            else if (take >= 2 && encoded[pos + take - 2] == '%')
                take -= 2;
        }
        if (!out.isEmpty())
            out += ';' + CRLF;
        out += head + encoded.mid(pos, take);
        pos += take;
    }
    return out;
}

QByteArray AttachmentPart(const TMailAttachment& a)
{
    const QString name = OneLine(a.FileName);
    // Older readers take the name from the content type (an encoded-word for a short non-ASCII name),
    // newer ones the file name of the disposition.
    QByteArray nameParam = ParameterLines("name", name);
    // The folds are taken out because the word is put between quotes on one line. The 8 counts the
    // blank, name=, and two quotes. A name over 36 bytes needs two words of at least 56 + 16 = 72
    // characters, fails the test and keeps the form from ParameterLines.
    const QByteArray word = EncodeHeaderText(name).replace(CRLF + ' ', "");
    if (!IsPlainAscii(name) && 8 + word.size() < 78)
        nameParam = " name=\"" + word + '"';
    return "Content-Type: " + SafeContentType(a.ContentType, name) + ";" + CRLF + nameParam + CRLF +
           "Content-Transfer-Encoding: base64" + CRLF + "Content-Disposition: attachment;" + CRLF +
           ParameterLines("filename", name) + CRLF + CRLF + Base64Lines(a.Data);
}

// In an alternative multipart the parts go from plainest to richest, and a reader shows the last
// one it can handle, so the HTML must come second.
QByteArray BodyPart(const TMailMessage& m)
{
    if (m.HtmlBody.isEmpty())
        return TextPart(m.Body, "plain");
    return Multipart("alternative", {TextPart(m.Body, "plain"), TextPart(m.HtmlBody, "html")});
}

} // namespace

// Splits at commas outside quotes and angle brackets first, then takes each item apart: "Sales,
// East" <a>, b gives two entries. Nothing is checked for validity here; that is the task of
// IsValidMailAddress.
QList<TMailAddress> ParseAddressList(const QString& text)
{
    QList<TMailAddress> list;
    QStringList items;
    QString current;
    bool inQuotes = false;
    bool inAngle = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Both characters are kept and the second is not looked at, so an escaped quote does not
        // end the quoted name. The escapes are undone below.
        if (c == QLatin1Char('\\') && inQuotes && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char('<') && !inQuotes)
            inAngle = true;
        else if (c == QLatin1Char('>') && !inQuotes)
            inAngle = false;
        if (c == QLatin1Char(',') && !inQuotes && !inAngle) {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    items << current;
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        // Doubled or trailing commas leave empty items, which are dropped; an empty text gives an
        // empty list.
        if (item.isEmpty())
            continue;
        TMailAddress a;
        // The last brackets are taken because a quoted name may contain some of its own. An item
        // without a proper pair is taken as an address as a whole.
        const int open = item.lastIndexOf(QLatin1Char('<'));
        const int close = item.lastIndexOf(QLatin1Char('>'));
        if (open >= 0 && close > open) {
            a.Address = item.mid(open + 1, close - open - 1).trimmed();
            QString name = item.left(open).trimmed();
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
                name = name.mid(1, name.size() - 2);
                name.replace(QLatin1String("\\\""), QLatin1String("\""));
                name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            }
            a.Name = name;
        } else {
            a.Address = item;
        }
        list << a;
    }
    return list;
}

// Tests the shape only: something on both sides of the last "@", and none of the blanks, control
// characters, brackets or commas that would break up a header or an address list. An empty text
// fails, as its search gives -1.
bool IsValidMailAddress(const QString& address)
{
    const int at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1)
        return false;
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char(','))
            return false;
    return true;
}

QString MimeTypeOfExtension(const QString& fileName)
{
    static const QList<QPair<const char*, const char*>> table = {
        {"PDF", "application/pdf"},
        {"DDOC", "text/ddoc"},
        {"XLS", "application/vnd.ms-excel"},
        {"DOC", "application/msword"},
        {"PPT", "application/vnd.ms-powerpoint"},
        {"PPS", "application/vnd.ms-powerpoint"},
        {"WKS", "application/vnd.ms-works"},
        {"WPS", "application/vnd.ms-works"},
        {"ZIP", "application/zip"},
        {"RAR", "application/x-rar-compressed"},
        {"RTF", "application/rtf"},
        {"TXT", "text/plain"},
        {"VCF", "text/x-vcard"},
        {"BMP", "image/bmp"},
        {"GIF", "image/gif"},
        {"JPG", "image/jpeg"},
        {"JPEG", "image/jpeg"},
        {"JPE", "image/jpeg"},
        {"SVG", "image/svg+xml"},
        {"TIF", "image/tiff"},
        {"TIFF", "image/tiff"},
    };
    // The text after the last dot decides, in any case: "a.tar.zip" is looked up as ZIP. A name
    // with no dot, or with an extension not in the table, gets the general binary type.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString ext = fileName.mid(dot + 1).toUpper();
        for (const auto& [e, type] : table)
            if (ext == QLatin1String(e))
                return QString::fromLatin1(type);
    }
    return QStringLiteral("application/octet-stream");
}

// The names are fixed English ones, as the mail format demands, whatever the locale. The time must
// be valid, since day and month serve as indexes; Qt counts Monday as 1. An offset of -12600
// seconds is -210 minutes and is written -0330, the sign apart from the digits.
QString FormatRfc822Date(const QDateTime& time)
{
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = time.date();
    const QTime t = time.time();
    const int offset = time.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    return QString::asprintf("%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", days[d.dayOfWeek() - 1], d.day(),
                             months[d.month() - 1], d.year(), t.hour(), t.minute(), t.second(),
                             offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
}

TMailAttachment TMailAttachment::FromMemory(const QString& fileName, const QByteArray& data,
                                            const QString& contentType)
{
    return TMailAttachment{fileName, contentType, data};
}

TMailAttachment TMailAttachment::FromFile(const QString& path, const QString& fileName,
                                          const QString& contentType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    // readAll gives no sign of failure, only fewer bytes, so the error state is asked; otherwise a
    // file cut short would be attached unnoticed.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    // An empty content type is passed on as it is; SafeContentType chooses one from the name when
    // the message is encoded.
    return TMailAttachment{fileName.isEmpty() ? QFileInfo(path).fileName() : fileName, contentType, data};
}

// Goes through To, Cc and Bcc in this order and drops repeats without regard to case; the spelling
// met first is the one returned.
QStringList TMailMessage::Recipients() const
{
    QStringList result;
    QSet<QString> seen;
    for (const auto* list : {&To, &Cc, &Bcc})
        for (const TMailAddress& a : *list) {
            const QString address = a.Address.trimmed();
            if (!address.isEmpty() && !seen.contains(address.toLower())) {
                seen.insert(address.toLower());
                result << address;
            }
        }
    return result;
}

QByteArray EncodeHeaderText(const QString& text)
{
    const QString line = OneLine(text);
    // Plain text is not folded, so its length is limited: 900 characters and the header's name
    // stay below the 998 that a mail line may have. Longer text is encoded, which folds it.
    if (IsPlainAscii(line) && line.size() <= 900)
        return line.toLatin1();
    // Words of at most 36 bytes (48 base64 characters, 60 with the frame), so that even the first line
    // with its header name stays within 76 characters; never split a character.
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < line.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units, which must be converted
        // together; a lone half has no valid UTF-8 form.
        int n = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QByteArray bytes = line.mid(i, n).toUtf8();
        i += n - 1;
        // Twenty characters of two bytes each are 40 bytes: 18 of them fill the first word, and
        // the other two go into a second.
        if (chunk.size() + bytes.size() > 36) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words << chunk;
    QByteArray out;
    for (int i = 0; i < words.size(); ++i) {
        // Decoders drop the white space between neighbouring encoded-words, so the fold adds no
        // blank to the text.
        if (i > 0)
            out += CRLF + ' ';
        out += "=?UTF-8?B?" + words[i].toBase64() + "?=";
    }
    return out;
}

QByteArray EncodeMailMessage(const TMailMessage& m)
{
    const QDateTime date = m.Date.isValid() ? m.Date : QDateTime::currentDateTime();
    // A given ID is used as it stands, so it must bring its own angle brackets; only a generated
    // one gets them here. The generated one joins 32 random hex digits with the sender's domain,
    // or with localhost if there is none.
    QString messageId = OneLine(m.MessageId).trimmed();
    if (messageId.isEmpty()) {
        const QString address = m.From.Address.trimmed();
        const int at = address.lastIndexOf(QLatin1Char('@'));
        QString domain = at >= 0 ? address.mid(at + 1) : QString();
        if (domain.isEmpty())
            domain = QStringLiteral("localhost");
        messageId = QStringLiteral("<%1@%2>").arg(QString::fromLatin1(RandomHex(16)), domain);
    }

    QByteArray out;
    out += "Date: " + FormatRfc822Date(date).toLatin1() + CRLF;
    out += AddressHeader("From", {m.From});
    if (!m.ReplyTo.isEmpty())
        out += AddressHeader("Reply-To", m.ReplyTo);
    if (!m.To.isEmpty())
        out += AddressHeader("To", m.To);
    if (!m.Cc.isEmpty())
        out += AddressHeader("Cc", m.Cc);
    out += "Subject: " + EncodeHeaderText(m.Subject) + CRLF;
    out += "Message-ID: " + messageId.toUtf8() + CRLF;
    for (const auto& [name, value] : m.ExtraHeaders) {
        const QByteArray n = name.toLatin1();
        // A name that is not a valid token is left out along with its value, without an error; a
        // blank or colon in it would spoil the header block.
        if (IsToken(n))
            out += n + ": " + EncodeHeaderText(value) + CRLF;
    }
    // No empty line may follow here: the Content-Type lines that open the body part or the
    // multipart still belong to the message header, and the empty line comes after them.
    out += "MIME-Version: 1.0" + CRLF;

    if (m.Attachments.isEmpty()) {
        out += BodyPart(m);
    } else {
        // The body has to be the first part, since readers show that one as the message text; the
        // attachments keep their order in the list.
        QList<QByteArray> parts{BodyPart(m)};
        for (const TMailAttachment& a : m.Attachments)
            parts << AttachmentPart(a);
        out += Multipart("mixed", parts);
    }
    return out;
}
