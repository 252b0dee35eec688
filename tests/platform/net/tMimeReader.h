/*
 * ParseMime turns raw bytes into a tree of TMimePart. It separates headers from body, then either
 * cuts a multipart body at its boundary and calls itself on each piece, or decodes the body by its
 * transfer encoding. Header values are only unfolded and trimmed, so callers pass them on to
 * Param, ExtendedParam or DecodeEncodedWords. Nothing reports malformed input; a header or
 * parameter that is absent reads as empty.
 */
#pragma once
// Reads back the MIME the mail code writes, independently of it: headers, nested multiparts, base64
// and quoted-printable bodies, UTF-8 encoded-words.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>

// A multipart fills Parts and leaves Body empty; any other part fills Body and has no Parts.
struct TMimePart {
    QMap<QByteArray, QByteArray> Headers; // lower-case names, unfolded values
    QByteArray Body;                      // decoded
    QList<TMimePart> Parts;

    // Takes a quoted or a bare value, which ends at the next quote or semicolon. Gives an empty
    // result when the parameter is absent.
    QByteArray Param(const QByteArray& header, const QByteArray& name) const
    {
        const QByteArray value = Headers.value(header);
        const QRegularExpression re(QStringLiteral("%1=\"?([^\";]*)\"?").arg(QString::fromLatin1(name)));
        return re.match(QString::fromLatin1(value)).captured(1).toLatin1();
    }

    // A parameter in RFC 2231's forms: name*=UTF-8''%xx, or its numbered pieces name*0*=, name*1*=, ...
    // (quoted or percent-encoded), put together in number order; empty when absent.
    QString ExtendedParam(const QByteArray& header, const QByteArray& name) const
    {
        const QString value = QString::fromLatin1(Headers.value(header));
        // Group 1 is the piece number, missing in the unnumbered form, and group 2 the value:
        // filename*1*=%C3 gives 1 and %C3. The start or semicolon in front keeps "name" from
        // matching inside "filename".
        const QRegularExpression piece(QStringLiteral("(?:^|;)\\s*%1\\*(?:(\\d+)\\*?)?=(\"[^\"]*\"|[^;\\s]*)")
                                           .arg(QString::fromLatin1(name)));
        // The map walks its keys as numbers, so piece 10 follows piece 9 whatever their order in
        // the header.
        QMap<int, QByteArray> pieces;
        for (auto it = piece.globalMatch(value); it.hasNext();) {
            const auto m = it.next();
            QByteArray text = m.captured(2).toLatin1();
            if (text.startsWith('"'))
                text = text.mid(1, text.size() - 2);
            pieces[m.captured(1).isEmpty() ? 0 : m.captured(1).toInt()] = text;
        }
        QByteArray joined;
        for (const QByteArray& p : pieces)
            joined += p;
        // The charset mark stands once, in front of the first piece. Percent-decoding waits until
        // all pieces are joined, so a character whose bytes were spread over two pieces comes out
        // whole.
        if (joined.startsWith("UTF-8''"))
            joined = joined.mid(7);
        return QString::fromUtf8(QByteArray::fromPercentEncoding(joined));
    }
};

inline QByteArray DecodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.mid(i + 1, 2) == "\r\n") {
            // Skips a soft line break. Together with the loop's own step this passes over "=", CR
            // and LF.
            i += 2;
        } else {
            // The two characters behind "=" are one byte in hex, so =C3=B5 gives the two bytes of
            // õ.
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

inline QString DecodeEncodedWords(const QByteArray& value)
{
    // The trailing \s* also swallows the space or fold between two encoded-words, which is not
    // part of the text.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?=\\s*"));
    QByteArray bytes;
    qsizetype pos = 0;
    QString plain = QString::fromLatin1(value);
    auto it = word.globalMatch(plain);
    if (!it.hasNext())
        return plain;
    while (it.hasNext()) {
        const auto m = it.next();
        pos = m.capturedEnd();
        // Bytes are collected over all words and converted from UTF-8 once, so a character split
        // between two words still decodes. Plain text is kept only behind the last word.
        bytes += QByteArray::fromBase64(m.captured(1).toLatin1());
    }
    return QString::fromUtf8(bytes) + plain.mid(pos);
}

inline TMimePart ParseMime(const QByteArray& raw)
{
    TMimePart part;
    const qsizetype split = raw.indexOf("\r\n\r\n");
    const QByteArray head = raw.left(split);
    const QByteArray body = raw.mid(split + 4);
    QByteArray name;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if ((l.startsWith(' ') || l.startsWith('\t')) && !name.isEmpty()) {
            // A folded line joins the header above it with its leading blank kept.
            part.Headers[name] += l;
        } else if (const qsizetype colon = l.indexOf(':'); colon > 0) {
            name = l.left(colon).toLower();
            // When a header name occurs twice, the last value wins.
            part.Headers[name] = l.mid(colon + 1).trimmed();
        }
    }
    // Lowered only for the comparison. The boundary is read from the stored header, since its case
    // matters.
    const QByteArray type = part.Headers.value("content-type").toLower();
    if (type.startsWith("multipart/")) {
        const QByteArray boundary = "--" + part.Param("content-type", "boundary");
        QList<QByteArray> pieces;
        qsizetype at = body.indexOf(boundary);
        while (at >= 0) {
            const qsizetype start = at + boundary.size();
            if (body.mid(start, 2) == "--")
                break;
            const qsizetype next = body.indexOf("\r\n" + boundary, start);
            // Leaves out the CR LF behind the boundary and the one in front of the next, which
            // belongs to that boundary and not to the piece. Without a next boundary the piece
            // runs to the end of the body.
            pieces << body.mid(start + 2, (next < 0 ? body.size() : next) - start - 2);
            // Steps over that CR LF, so that at points to the boundary's dashes again.
            at = next < 0 ? -1 : next + 2;
        }
        for (const QByteArray& piece : pieces)
            part.Parts << ParseMime(piece);
        return part;
    }
    const QByteArray encoding = part.Headers.value("content-transfer-encoding").toLower();
    if (encoding == "base64")
        part.Body = QByteArray::fromBase64(body);
    else if (encoding == "quoted-printable")
        part.Body = DecodeQuotedPrintable(body);
    else
        part.Body = body;
    return part;
}
