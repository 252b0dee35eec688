/*
 * Reads, searches, edits and writes XML on top of a pugixml tree that holds UTF-8, while callers
 * work with QString. Loading converts the bytes to UTF-8, checks every character, lets pugixml
 * parse, and then scans the same text for what the parser tolerates; a fault empties the document
 * and throws with its position. TXmlNode is a thin handle to a node owned by TXmlDocument, so
 * loading, CreateRoot and Clear leave older handles dangling. TXmlSubtree flattens a branch into
 * an array for repeated searches. Writing uses its own escaping and layout.
 */
#include "platform/xml/uXmlDocument.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cctype>
#include <cstring>
#include <type_traits>

namespace {

// A null pointer gives pugixml's empty node, which answers with empty names, no children and no
// attributes. That is why the TXmlNode methods can read through it without testing for null first.
pugi::xml_node Node(pugi::xml_node_struct* p)
{
    return pugi::xml_node(p);
}

// Returns a pointer into the given name, not a copy, so it lives as long as that name does;
// "ram:ID" gives "ID".
const char* LocalPart(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// A name the caller looks up, as the UTF-8 bytes the document holds: a UTF-8 or ASCII view is used as it
// stands, anything else is converted once per lookup.
class TXmlLookupName {
public:
    // The lookup may only point at the caller's characters, so it must not outlive the name it was
    // made from. The methods here build one per call and drop it on return.
    explicit TXmlLookupName(QAnyStringView name)
    {
        name.visit([this](auto view) {
            using TView = decltype(view);
            if constexpr (std::is_same_v<TView, QStringView>) {
                // FOwned is filled first because FBytes then views its bytes.
                FOwned = view.toUtf8();
                FBytes = FOwned;
            } else if constexpr (std::is_same_v<TView, QLatin1StringView>) {
                FBytes = QByteArrayView(view.data(), view.size());
                // Below 0x80 Latin-1 and UTF-8 use the same bytes, so the view can stay as it is.
                // The first higher byte forces a conversion of the whole name: U+00E9 is one byte
                // in Latin-1 but two in UTF-8.
                for (const char c : FBytes)
                    if (static_cast<unsigned char>(c) >= 0x80) {
                        FOwned = QString(view).toUtf8();
                        FBytes = FOwned;
                        break;
                    }
            } else {
                FBytes = QByteArrayView(view.data(), view.size());
            }
        });
        // A local name has no prefix, so a name with a colon names no element.
        FLocal = !FBytes.contains(':');
    }

    // A local name has no colon; a name with one names no element.
    bool IsLocal() const { return FLocal; }

    // Whether an element's name (with or without a prefix) has this local name; every element's when
    // the name is empty.
    bool IsLocalNameOf(const char* name) const
    {
        if (FBytes.isEmpty())
            return true;
        // Compares the tail of the name and then what stands before it. For "ID", the name
        // "ram:ID" has length 6, its last 2 bytes match and the byte at index 3 is a colon, so it
        // fits; "ValID" has an "l" there and does not.
        const size_t n = std::strlen(name), l = size_t(FBytes.size());
        return FLocal && n >= l && std::memcmp(name + n - l, FBytes.data(), l) == 0 &&
               (n == l || name[n - l - 1] == ':');
    }

    // Whether a local name (without its prefix) is this name.
    bool IsLocalName(const char* local, qsizetype size) const
    {
        // The size is measured once when the subtree is indexed, so a search needs no strlen per
        // element. The colon rule is not tested here; callers ask IsLocal first.
        return FBytes.isEmpty() ||
               (size == FBytes.size() && std::memcmp(local, FBytes.data(), size_t(size)) == 0);
    }

    // Whether an attribute's name is this name as written.
    bool IsNameOf(const char* name) const
    {
        // For attributes the prefix counts, unlike for elements, and an empty name is no wildcard.
        return std::strlen(name) == size_t(FBytes.size()) &&
               std::memcmp(name, FBytes.data(), FBytes.size()) == 0;
    }

private:
    QByteArray FOwned;
    QByteArrayView FBytes;
    bool FLocal = true;
};

bool IsElementNamed(const pugi::xml_node& n, const TXmlLookupName& localName)
{
    // The type is tested first because an empty name matches everything and would otherwise let
    // text and comments through as elements.
    return n.type() == pugi::node_element && localName.IsLocalNameOf(n.name());
}

pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, QAnyStringView name)
{
    const TXmlLookupName lookup(name);
    // A view need not end in a zero byte, so the attributes are compared by length here instead of
    // through pugixml's lookup, which takes a C string.
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (lookup.IsNameOf(a.name()))
            return a;
    return {};
}

bool IsText(const pugi::xml_node& n)
{
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// "00E9" for U+00E9.
QString CodePoint(char32_t c)
{
    return QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The characters XML 1.0 can carry: tab, line feed, carriage return and U+0020 on, except surrogates,
// U+FFFE and U+FFFF.
bool IsXmlChar(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The first character of the text that XML 1.0 cannot carry (an unpaired surrogate among them), or -1.
qsizetype FirstForbiddenChar(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A proper surrogate pair stands for U+10000 or above, which XML allows, so both halves
        // are stepped over. A half on its own reaches IsXmlChar, which refuses the surrogate
        // range. The index returned counts UTF-16 units.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        else if (!IsXmlChar(c))
            return i;
    }
    return -1;
}

[[noreturn]] void RefuseCharacter(const QString& what, char16_t c, qsizetype position)
{
    // The message counts from 1, so index 0 is reported as position 1.
    throw EInOutError(QStringLiteral("%1 holds the character U+%2 at position %3, which XML cannot carry")
                          .arg(what)
                          .arg(CodePoint(c))
                          .arg(position + 1));
}

void CheckXmlText(const QString& text, const QString& what)
{
    // The setters call this before they touch the tree, so a refused text changes nothing.
    if (const qsizetype at = FirstForbiddenChar(text); at >= 0)
        RefuseCharacter(what, text.at(at).unicode(), at);
}

// Names the place of a text in errors: an element's text, or one of its attributes.
QString PlaceOf(const char* element, const char* attribute = nullptr)
{
    if (!attribute)
        return QStringLiteral("The text of the element \"%1\"").arg(QString::fromUtf8(element));
    return QStringLiteral("The attribute \"%1\" of the element \"%2\"")
        .arg(QString::fromUtf8(attribute), QString::fromUtf8(element));
}

// The five predefined entities everywhere; carriage returns (and in attributes also line feeds and tabs)
// as character references so that a reader's normalisation gives them back. The setters and the reader
// let no character through that XML cannot carry; one that still arrives is refused, never dropped.
void AppendEscaped(QByteArray& out, const char* s, const char* element, const char* attribute = nullptr)
{
    const char* start = s;
    for (; *s; ++s) {
        const char c = *s;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would
            // look negative and be taken for control characters. Tab, line feed and carriage
            // return were handled above. The position decodes the bytes so far, so it counts
            // UTF-16 units as the setters' check does.
            if (static_cast<unsigned char>(c) < 0x20)
                RefuseCharacter(PlaceOf(element, attribute), char16_t(c),
                                QString::fromUtf8(start, s - start).size());
            out += c;
        }
    }
}

void AppendCData(QByteArray& out, const char* s)
{
    QByteArray text(s);
    // A section cannot contain its own end mark, so the mark is split over two sections: "a]]>b"
    // is written as a section holding "a]]" and one holding ">b". Text joins them again on
    // reading.
    text.replace("]]>", "]]]]><![CDATA[>");
    out += "<![CDATA[" + text + "]]>";
}

void AppendNode(QByteArray& out, const pugi::xml_node& node, bool indented, int depth)
{
    switch (node.type()) {
    case pugi::node_pcdata:
        // The parent's name is passed along only so that an error can say which element holds the
        // text.
        AppendEscaped(out, node.value(), node.parent().name());
        return;
    case pugi::node_cdata:
        AppendCData(out, node.value());
        return;
    case pugi::node_comment:
        out += QByteArray("<!--") + node.value() + "-->";
        return;
    case pugi::node_pi:
        out += QByteArray("<?") + node.name() + (*node.value() ? " " : "") + node.value() + "?>";
        return;
    case pugi::node_doctype:
        out += QByteArray("<!DOCTYPE ") + node.value() + ">";
        return;
    case pugi::node_element:
        break;
    // Node kinds not listed write nothing, among them the XML declaration, which SaveToBuffer
    // supplies itself.
    default:
        return;
    }
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute& a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value(), node.name(), a.name());
        out += '"';
    }
    // An element without children takes the short form, so one read as "<a></a>" is written as
    // "<a/>".
    if (!node.first_child()) {
        out += "/>";
        return;
    }
    out += '>';
    // Text inside an element is never re-indented: the blanks would become part of it.
    bool hasText = false;
    // A single text child turns line breaks off for the element and, through the argument passed
    // on below, for everything inside it. Blanks between elements are dropped on reading, so they
    // do not count as text here and an indented file can be laid out afresh.
    for (const pugi::xml_node& child : node.children())
        hasText = hasText || IsText(child);
    const bool breakLines = indented && !hasText;
    for (const pugi::xml_node& child : node.children()) {
        // Two blanks per level: children of the root, at depth 0, start after 2 blanks, and its
        // end tag after none.
        if (breakLines)
            out += '\n' + QByteArray(2 * (depth + 1), ' ');
        AppendNode(out, child, indented && !hasText, depth + 1);
    }
    if (breakLines)
        out += '\n' + QByteArray(2 * depth, ' ');
    out += "</";
    out += node.name();
    out += '>';
}

// ---- Reading: encodings and the checks that the parser leaves to us ----------------------------------

struct TXmlFault {
    // The description alone decides whether there is a fault, so every fault must carry one; the
    // offset by itself says nothing.
    qsizetype Offset = -1;
    QString Description;
    explicit operator bool() const { return !Description.isEmpty(); }
};

// Line and column (1-based, the column in characters) of a byte offset in UTF-8 text.
void PositionOf(const QByteArray& text, qsizetype offset, int& line, int& column)
{
    line = 1;
    qsizetype lineStart = 0;
    // Only a line feed starts a new line. An offset past the end is treated as the end of the
    // text.
    for (qsizetype i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    column = 1;
    // UTF-8 continuation bytes have the top bits 10 and are not counted. In "é<" the "<" is at
    // byte offset 2, and the result is column 2.
    for (qsizetype i = lineStart; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
}

// Well-formed UTF-8 holding only characters that XML allows; the fault is at the first byte that breaks it.
TXmlFault CheckCharacters(const QByteArray& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        // Printable ASCII is most of any document and always allowed.
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        int length = 1;
        char32_t c = b;
        if (b >= 0x80) {
            // The lead byte gives the length. Zero marks bytes that cannot start a character, such
            // as a stray continuation byte or 0xC0 and 0xC1, which could only begin overlong
            // forms. The test against n keeps the loop below from reading past the end.
            length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
            if (length == 0 || i + length > n)
                return {i, QStringLiteral("invalid UTF-8 byte sequence")};
            // Strips the length bits from the lead byte, then each further byte adds six bits. For
            // C3 A9 the mask is 0x1F, leaving 3, and 3 * 64 + 0x29 gives 0xE9.
            c = b & (0x7F >> length);
            for (int k = 1; k < length; ++k) {
                if ((p[i + k] & 0xC0) != 0x80)
                    return {i, QStringLiteral("invalid UTF-8 byte sequence")};
                c = (c << 6) | (p[i + k] & 0x3F);
            }
            // A character must use its shortest form: E0 80 80 decodes to 0, which is below 0x800,
            // and is refused. Encoded surrogates are refused in the same test.
            const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
                return {i, QStringLiteral("invalid UTF-8 byte sequence")};
        }
        if (!IsXmlChar(c))
            return {i, QStringLiteral("character U+%1 is not allowed in XML").arg(CodePoint(c))};
        i += length;
    }
    return {};
}

// The encoding named in the declaration (<?xml ... encoding="..."?>), empty when none is named.
QByteArray DeclaredEncoding(const QByteArray& data, qsizetype& at)
{
    // Tells the caller where the encoding name starts, for error positions; it stays -1 when no
    // name is found. The declaration counts only at the very first byte.
    at = -1;
    if (!data.startsWith("<?xml"))
        return {};
    const qsizetype end = data.indexOf("?>");
    const qsizetype key = data.indexOf("encoding", 5);
    if (end < 0 || key < 0 || key > end)
        return {};
    qsizetype i = key + 8;
    while (i < end &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n' || data[i] == '='))
        ++i;
    if (i >= end || (data[i] != '"' && data[i] != '\''))
        return {};
    // The name ends at the same kind of quote that opened it, and this must come before the
    // declaration ends. It is returned in lower case, so "UTF-8" and "utf-8" compare equal.
    const qsizetype close = data.indexOf(data[i], i + 1);
    if (close < 0 || close > end)
        return {};
    at = i + 1;
    return data.mid(i + 1, close - i - 1).trimmed().toLower();
}

// The document as UTF-8 without a byte order mark: UTF-16 and UTF-32 by their byte order mark or by the
// pattern of the first '<', else the declared encoding (UTF-8 when none is declared). A fault's offset
// lies in the returned text, or in the data as given when no text is returned.
QByteArray ToUtf8(const QByteArray& data, TXmlFault& fault)
{
    struct TSignature {
        const char* Bytes;
        int Size;
        QStringConverter::Encoding Encoding;
        bool Bom;
    };
    // The order matters: the UTF-32LE mark begins with the bytes of the UTF-16LE mark, so the
    // four-byte marks are tried first. The sizes are stored because some entries contain zero
    // bytes, where a C string would end.
    static const TSignature signatures[] = {
        {"\x00\x00\xFE\xFF", 4, QStringConverter::Utf32BE, true},
        {"\xFF\xFE\x00\x00", 4, QStringConverter::Utf32LE, true},
        {"\xFE\xFF", 2, QStringConverter::Utf16BE, true},
        {"\xFF\xFE", 2, QStringConverter::Utf16LE, true},
        {"\x00\x00\x00<", 4, QStringConverter::Utf32BE, false},
        {"<\x00\x00\x00", 4, QStringConverter::Utf32LE, false},
        {"\x00<\x00?", 4, QStringConverter::Utf16BE, false},
        {"<\x00?\x00", 4, QStringConverter::Utf16LE, false},
    };
    QString decoded;
    bool wide = false;
    for (const TSignature& s : signatures)
        if (data.startsWith(QByteArrayView(s.Bytes, s.Size))) {
            QStringDecoder decoder(s.Encoding, QStringDecoder::Flag::Stateless);
            // A byte order mark is cut off before decoding. A document recognised by its first
            // characters has nothing to cut.
            decoded = decoder(data.mid(s.Bom ? s.Size : 0));
            if (decoder.hasError()) {
                // No text is returned, so the position is reported against the raw data, at its
                // start.
                fault = {0, QStringLiteral("invalid byte sequence for the document's encoding")};
                return {};
            }
            wide = true;
            break;
        }
    QByteArray text;
    if (wide) {
        // From here the declared encoding plays no part: the first bytes have settled the matter,
        // and the parser is told that the text is UTF-8.
        text = decoded.toUtf8();
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        text = data.mid(3);
    } else {
        qsizetype at = -1;
        const QByteArray encoding = DeclaredEncoding(data, at);
        if (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") {
            // The bytes are taken unchanged; whether they really are UTF-8 is decided by the check
            // at the end.
            text = data;
        } else if (encoding.startsWith("utf-16") || encoding.startsWith("utf-32") ||
                   encoding.startsWith("ucs")) {
            // A wide encoding would have shown in the first bytes; these are one byte a character.
            fault = {at, QStringLiteral("the declared encoding \"%1\" does not match the document")
                             .arg(QString::fromLatin1(encoding))};
            return {};
        } else {
            // Single-byte code pages (windows-1257, ISO-8859-15, ...) through Qt's converters.
            QStringDecoder decoder(encoding.constData(), QStringDecoder::Flag::Stateless);
            // An unknown name gives an invalid decoder. Here too no text is returned, so the
            // offset points at the name in the data as given.
            if (!decoder.isValid()) {
                fault = {at, QStringLiteral("unknown encoding \"%1\"").arg(QString::fromLatin1(encoding))};
                return {};
            }
            // Decoding has to come first, since hasError only reports on bytes already processed.
            text = QString(decoder(data)).toUtf8();
            if (decoder.hasError()) {
                // The decoder puts U+FFFD where it met an undefined byte, so the first one in the
                // UTF-8 text marks the place. The text is returned with the fault, because the
                // offset belongs to it.
                const qsizetype bad = text.indexOf("\xEF\xBF\xBD");
                fault = {qMax<qsizetype>(0, bad), QStringLiteral("byte not defined in the encoding \"%1\"")
                                                      .arg(QString::fromLatin1(encoding))};
                return text;
            }
        }
    }
    // Converted text is checked as well: a correct UTF-16 sequence can still hold a character that
    // XML forbids.
    fault = CheckCharacters(text);
    return text;
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An entity or character reference at s[at] ('&'): one of the five predefined entities or a character
// that XML allows.
TXmlFault CheckReference(const QByteArray& s, qsizetype at)
{
    qsizetype semicolon = at + 1;
    // Runs over the characters a reference may hold and stops at the first other one. In "a & b"
    // it stops at the blank at once, so the ampersand is reported as an invalid token.
    while (semicolon < s.size() && s[semicolon] != ';' &&
           (std::isalnum(static_cast<unsigned char>(s[semicolon])) || s[semicolon] == '#' ||
            s[semicolon] == '_' || s[semicolon] == '-' || s[semicolon] == '.' || s[semicolon] == ':' ||
            s[semicolon] & 0x80))
        ++semicolon;
    if (semicolon >= s.size() || s[semicolon] != ';' || semicolon == at + 1)
        return {at, QStringLiteral("not well-formed (invalid token)")};
    const QByteArray name = s.mid(at + 1, semicolon - at - 1);
    if (name.startsWith('#')) {
        bool ok = false;
        const uint code = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        // Each digit is checked because the number conversion is more lenient: with base 16 it
        // takes a further "0x", as in "&#x0x41;". An overflow already leaves ok false.
        for (char c : name.mid(name.startsWith("#x") ? 2 : 1))
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        // A number can be well written and still be refused: "&#233;" passes, "&#0;" does not.
        if (!ok || !IsXmlChar(char32_t(code)))
            return {at, QStringLiteral("reference to invalid character number")};
        return {};
    }
    for (const char* known : {"amp", "lt", "gt", "quot", "apos"})
        if (name == known)
            return {};
    return {at, QStringLiteral("undefined entity \"&%1;\"").arg(QString::fromUtf8(name))};
}

// What the parser takes more loosely than XML does: references to entities that no document can declare
// for us (an HTML "&nbsp;") or to characters XML forbids, and anything but comments, processing
// instructions and blanks before or after the one root element. A document type too, when refused.
TXmlFault CheckMarkup(const QByteArray& s, bool refuseDocumentType)
{
    // Runs after the parser has accepted the text, and keeps only a depth and whether the root was
    // seen. For "<a><b/></a>" the depth goes 1, 1, 0; after that another element or any text but
    // blanks is junk.
    const qsizetype n = s.size();
    const QByteArrayView view(s);
    const auto startsAt = [&](qsizetype i, const char* literal) {
        return view.sliced(i).startsWith(literal);
    };
    const auto skipPast = [&](qsizetype from, const char* end) {
        // A missing end mark moves to the end of the text, so the main loop finishes instead of
        // starting over.
        const qsizetype at = s.indexOf(end, from);
        return at < 0 ? n : at + qsizetype(std::strlen(end));
    };
    int depth = 0;
    bool rootSeen = false;
    for (qsizetype i = 0; i < n;) {
        const char c = s[i];
        if (c == '<') {
            // The character after '<' tells markup from an element, which most of a document is.
            const char next = i + 1 < n ? s[i + 1] : '\0';
            if (next == '!' && startsAt(i, "<!--"))
                i = skipPast(i + 4, "-->");
            else if (next == '!' && startsAt(i, "<![CDATA["))
                i = skipPast(i + 9, "]]>");
            else if (next == '?')
                i = skipPast(i + 2, "?>");
            else if (next == '!') {
                if (refuseDocumentType)
                    return {i, QStringLiteral("a document type (DTD) is not accepted")};
                // The document type, with its internal subset in brackets and quoted literals.
                int brackets = 0;
                char quote = 0;
                // A ">" ends the document type only outside quotes and brackets. In "<!DOCTYPE a
                // [<!ELEMENT a ANY>]>" the first ">" stands at bracket depth 1 and is passed over.
                for (++i; i < n; ++i) {
                    const char d = s[i];
                    if (quote)
                        quote = d == quote ? 0 : quote;
                    else if (d == '"' || d == '\'')
                        quote = d;
                    else if (d == '[')
                        ++brackets;
                    else if (d == ']')
                        --brackets;
                    else if (d == '>' && brackets <= 0)
                        break;
                }
                ++i;
            } else if (next == '/') {
                --depth;
                i = skipPast(i + 2, ">");
            } else {
                // At depth 0 a second start tag means a second root element.
                if (depth == 0 && rootSeen)
                    return {i, QStringLiteral("junk after document element")};
                rootSeen = true;
                char quote = 0;
                qsizetype j = i + 1;
                // Quotes are followed so that a ">" inside an attribute value does not end the
                // tag, and references are checked only inside those values.
                for (; j < n; ++j) {
                    const char d = s[j];
                    if (quote) {
                        if (d == quote)
                            quote = 0;
                        else if (d == '&')
                            if (const TXmlFault f = CheckReference(s, j))
                                return f;
                    } else if (d == '"' || d == '\'') {
                        quote = d;
                    } else if (d == '>') {
                        break;
                    }
                }
                // A slash right before ">" closes the element at once, so the depth stays as it
                // was.
                if (s[j - 1] != '/')
                    ++depth;
                i = j + 1;
            }
            continue;
        }
        if (depth == 0 && !IsXmlSpace(c))
            return {i, rootSeen ? QStringLiteral("junk after document element")
                                : QStringLiteral("text before the document element")};
        if (c == '&')
            if (const TXmlFault f = CheckReference(s, i))
                return f;
        ++i;
    }
    return {};
}

} // namespace

// ---- TXmlNode --------------------------------------------------------------------------------------

QString TXmlNode::Name() const
{
    return QString::fromUtf8(Node(FNode).name());
}

QString TXmlNode::LocalName() const
{
    return QString::fromUtf8(LocalPart(Node(FNode).name()));
}

QString TXmlNode::Prefix() const
{
    const QString name = Name();
    const int colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon);
}

QString TXmlNode::NamespaceUri() const
{
    const QString prefix = Prefix();
    const QByteArray declaration =
        prefix.isEmpty() ? QByteArray("xmlns") : QByteArray("xmlns:") + prefix.toUtf8();
    // Climbs from the element itself to the root, and the nearest declaration wins. For "ram:ID"
    // it looks for "xmlns:ram", without a prefix for "xmlns". The document node above the root is
    // no element and ends the loop; an undeclared prefix gives an empty string.
    for (pugi::xml_node n = Node(FNode); n && n.type() == pugi::node_element; n = n.parent()) {
        const pugi::xml_attribute a = n.attribute(declaration.constData());
        if (a)
            return QString::fromUtf8(a.value());
    }
    return {};
}

TXmlNode TXmlNode::Parent() const
{
    const pugi::xml_node p = Node(FNode).parent();
    // The root's parent is the document node, which is reported as a null node, so a loop that
    // climbs by Parent ends after the root.
    return p.type() == pugi::node_element ? TXmlNode(p.internal_object()) : TXmlNode();
}

QString TXmlNode::Text() const
{
    // Most elements hold one piece of text or none.
    const pugi::xml_node first = Node(FNode).first_child();
    if (!first)
        return {};
    if (IsText(first) && !first.next_sibling())
        return QString::fromUtf8(first.value());
    // Joins the text and CDATA pieces directly inside this element; text of nested elements is
    // left out, so "a<b>x</b>c" gives "ac".
    QByteArray text;
    for (const pugi::xml_node& child : Node(FNode).children())
        if (IsText(child))
            text += child.value();
    return QString::fromUtf8(text);
}

QString TXmlNode::Attribute(QAnyStringView name, const QString& defaultValue) const
{
    const pugi::xml_attribute a = AttributeNamed(Node(FNode), name);
    // The default stands in for a missing attribute only; one that is present but empty returns an
    // empty string.
    return a ? QString::fromUtf8(a.value()) : defaultValue;
}

bool TXmlNode::HasAttribute(QAnyStringView name) const
{
    return static_cast<bool>(AttributeNamed(Node(FNode), name));
}

TXmlNode TXmlNode::Child(QAnyStringView localName) const
{
    const TXmlLookupName local(localName);
    // Looks at direct children only and returns the first in document order; an empty name takes
    // the first child element of any name.
    for (const pugi::xml_node& child : Node(FNode).children())
        if (IsElementNamed(child, local))
            return TXmlNode(child.internal_object());
    return {};
}

QList<TXmlNode> TXmlNode::Children(QAnyStringView localName) const
{
    const TXmlLookupName local(localName);
    QList<TXmlNode> result;
    for (const pugi::xml_node& child : Node(FNode).children())
        if (IsElementNamed(child, local))
            result.append(TXmlNode(child.internal_object()));
    return result;
}

TXmlNode TXmlNode::Find(QAnyStringView localName) const
{
    if (!FNode)
        return {};
    const TXmlLookupName local(localName);
    // Searches all levels below the node, depth first, and does not consider the node itself.
    const pugi::xml_node found =
        Node(FNode).find_node([&](const pugi::xml_node& n) { return IsElementNamed(n, local); });
    return TXmlNode(found.internal_object());
}

TXmlNode TXmlNode::Path(const QString& path) const
{
    TXmlNode node = *this;
    // Each step is a local name looked up with Child. Empty steps are dropped, so "/a//b/" equals
    // "a/b", and an empty path gives the node itself. Once a step is missing the node is null and
    // stays null through the rest.
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        node = node.Child(step);
    return node;
}

QString TXmlNode::ChildText(QAnyStringView localName, const QString& defaultValue) const
{
    const TXmlNode child = Child(localName);
    // As with attributes, the default replaces a missing element, not an empty one.
    return child ? child.Text() : defaultValue;
}

QString TXmlNode::PathText(const QString& path, const QString& defaultValue) const
{
    const TXmlNode node = Path(path);
    return node ? node.Text() : defaultValue;
}

TXmlNode TXmlNode::AddChild(const QString& name) const
{
    return TXmlNode(Node(FNode).append_child(name.toUtf8().constData()).internal_object());
}

TXmlNode TXmlNode::AddChild(const QString& name, const QString& text) const
{
    // Refused before the element exists, so a refusal leaves the document as it was.
    CheckXmlText(text, PlaceOf(name.toUtf8().constData()));
    const TXmlNode child = AddChild(name);
    child.SetText(text);
    return child;
}

const TXmlNode& TXmlNode::SetText(const QString& text) const
{
    pugi::xml_node node = Node(FNode);
    CheckXmlText(text, PlaceOf(node.name()));
    for (pugi::xml_node child = node.first_child(); child;) {
        // The next sibling is fetched first, because removing the child makes its links unusable.
        const pugi::xml_node next = child.next_sibling();
        if (IsText(child))
            node.remove_child(child);
        child = next;
    }
    // Child elements stay, and the new text is placed after them. An empty text adds no node, so
    // an element without other children is written in its short form.
    if (!text.isEmpty())
        node.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
    return *this;
}

const TXmlNode& TXmlNode::SetAttribute(const QString& name, const QString& value) const
{
    pugi::xml_node node = Node(FNode);
    const QByteArray key = name.toUtf8();
    CheckXmlText(value, PlaceOf(node.name(), key.constData()));
    // An attribute that exists keeps its place and only its value changes; a new one goes to the
    // end. An empty value is stored too and does not remove the attribute.
    pugi::xml_attribute a = node.attribute(key.constData());
    if (!a)
        a = node.append_attribute(key.constData());
    a.set_value(value.toUtf8().constData());
    return *this;
}

const TXmlNode& TXmlNode::DeclareNamespace(const QString& prefix, const QString& uri) const
{
    // Writes the same attribute that NamespaceUri looks for, so the declaration holds for this
    // element and those below it.
    return SetAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix, uri);
}

// ---- TXmlSubtree ------------------------------------------------------------------------------------

void TXmlSubtree::Reset(const TXmlNode& top)
{
    // Stores the elements in document order, each with End, the index just past its last
    // descendant. For a holding b and d, with c inside b, the order is a, b, c, d and the ends are
    // 4, 3, 3, 4. The entries point into the document and are not updated, so the index must be
    // built again after the tree changes.
    FElements.clear();
    FOpen.clear();
    if (!top)
        return;
    // Depth first without recursion: a file from outside may nest as deep as it likes.
    const auto enter = [this](const pugi::xml_node& n) {
        const char* local = LocalPart(n.name());
        // End is only a placeholder here; it is filled in when the element is closed, and FOpen
        // remembers which ones are still open.
        FElements.push_back({n.internal_object(), local, qsizetype(std::strlen(local)), 0});
        FOpen.push_back(qsizetype(FElements.size()) - 1);
    };
    const pugi::xml_node root = Node(top.FNode);
    enter(root);
    pugi::xml_node parent = root;
    pugi::xml_node n = root.first_child();
    for (;;) {
        if (n) {
            if (n.type() == pugi::node_element) {
                enter(n);
                parent = n;
                n = n.first_child();
            } else {
                n = n.next_sibling();
            }
            continue;
        }
        // No node is left at this level, so the innermost open element is complete and everything
        // stored since it was entered lies inside it.
        FElements[size_t(FOpen.back())].End = qsizetype(FElements.size());
        FOpen.pop_back();
        // Stops before going on to a sibling of the top element, which lies outside the subtree.
        if (parent == root)
            break;
        // The sibling is read before parent moves up, since it is the sibling of the element just
        // closed.
        n = parent.next_sibling();
        parent = parent.parent();
    }
}

qsizetype TXmlSubtree::IndexOf(const TXmlNode& node) const
{
    // A linear scan by node pointer, run for every search; -1 means the node is not part of the
    // indexed branch.
    for (size_t i = 0; i < FElements.size(); ++i)
        if (FElements[i].Node == node.FNode)
            return qsizetype(i);
    return -1;
}

TXmlNode TXmlSubtree::Search(const TXmlNode& below, QAnyStringView localName, bool childrenOnly) const
{
    if (!below)
        return {};
    const qsizetype at = IndexOf(below);
    // A node outside the index is still answered, by walking the document itself.
    if (at < 0)
        return childrenOnly ? below.Child(localName) : below.Find(localName);
    const TXmlLookupName local(localName);
    // IsLocalName compares bytes only, so a name with a colon is turned away here, giving the same
    // result as the walk through the document.
    if (!local.IsLocal())
        return {};
    // The range from at + 1 to End holds exactly the descendants. With a, b, c, d as indexed in
    // Reset, a child search below a visits b at 1, jumps to its end at 3 and visits d, never c.
    for (qsizetype i = at + 1; i < FElements[size_t(at)].End;) {
        const TElement& e = FElements[size_t(i)];
        if (local.IsLocalName(e.LocalName, e.LocalSize))
            return TXmlNode(e.Node);
        // Asked for a child, the search steps over each child's descendants.
        i = childrenOnly ? e.End : i + 1;
    }
    return {};
}

TXmlNode TXmlSubtree::Find(const TXmlNode& below, QAnyStringView localName) const
{
    return Search(below, localName, false);
}

TXmlNode TXmlSubtree::Child(const TXmlNode& below, QAnyStringView localName) const
{
    return Search(below, localName, true);
}

QString TXmlSubtree::ChildText(const TXmlNode& below, QAnyStringView localName) const
{
    // A missing child is a null node, whose text is empty, so absent and empty look the same here.
    return Child(below, localName).Text();
}

// ---- TXmlDocument ----------------------------------------------------------------------------------

TXmlDocument::TXmlDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}

TXmlDocument::~TXmlDocument() = default;

namespace {

[[noreturn]] void RefuseSize(const QString& source, qint64 size, qint64 limit)
{
    const QString description = QStringLiteral("%1 bytes is more than the %2 accepted").arg(size).arg(limit);
    // Nothing of the text has been examined, so the error carries the start of the document as its
    // position.
    throw EXmlParseError(QStringLiteral("Cannot read %1: %2").arg(source, description), description, 0, 1, 1);
}

QString SourceName(const QString& sourceName)
{
    return sourceName.isEmpty() ? QStringLiteral("XML data") : QStringLiteral("\"%1\"").arg(sourceName);
}

} // namespace

void TXmlDocument::LoadFromFile(const QString& path, const TXmlReadLimits& limits)
{
    QFile file(path);
    // A file that cannot be opened throws before the document is touched, so its earlier content
    // stays; failures after this point leave it empty.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Cannot read the XML file \"%1\": %2").arg(path, file.errorString()));
    // The size is compared before the file is read into memory. A limit of 0 or less means no
    // limit.
    if (limits.MaxBytes > 0 && file.size() > limits.MaxBytes) {
        FDocument->reset();
        RefuseSize(SourceName(path), file.size(), limits.MaxBytes);
    }
    LoadFromBuffer(file.readAll(), path, limits);
}

void TXmlDocument::LoadFromBuffer(const QByteArray& data, const QString& sourceName,
                                  const TXmlReadLimits& limits)
{
    // Emptied first, so a load that fails never leaves the previous document behind.
    FDocument->reset();
    const QString source = SourceName(sourceName);
    if (limits.MaxBytes > 0 && data.size() > limits.MaxBytes)
        RefuseSize(source, data.size(), limits.MaxBytes);
    const auto fail = [&](const QByteArray& text, qsizetype offset, const QString& description) {
        // A fault found after parsing leaves a full tree in place, so it is dropped here before
        // the throw.
        FDocument->reset();
        int line = 1, column = 1;
        PositionOf(text, offset, line, column);
        throw EXmlParseError(QStringLiteral("Cannot read %1: %2 at line %3, column %4")
                                 .arg(source, description)
                                 .arg(line)
                                 .arg(column),
                             description, offset, line, column);
    };
    TXmlFault fault;
    const QByteArray text = ToUtf8(data, fault);
    // When no text came back, the offset refers to the raw bytes, and the line and column are
    // counted there.
    if (fault)
        fail(text.isEmpty() ? data : text, qMax<qsizetype>(0, fault.Offset), fault.Description);
    // Whitespace is text like any other when it is all an element holds ("<Ustrd> </Ustrd>").
    const pugi::xml_parse_result result =
        FDocument->load_buffer(text.constData(), size_t(text.size()),
                               pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result)
        fail(text, qBound(qsizetype(0), qsizetype(result.offset), text.size()),
             QString::fromUtf8(result.description()));
    // Needs text that the parser has accepted, since the scan looks for tag ends without checking
    // the tags themselves.
    fault = CheckMarkup(text, limits.RefuseDocumentType);
    if (fault)
        fail(text, fault.Offset, fault.Description);
}

TXmlNode TXmlDocument::Root() const
{
    // An empty document gives a null node.
    return TXmlNode(FDocument->document_element().internal_object());
}

TXmlNode TXmlDocument::CreateRoot(const QString& name)
{
    // Drops the whole content, including anything beside the old root, and handles to those nodes
    // must not be used afterwards.
    FDocument->reset();
    return TXmlNode(FDocument->append_child(name.toUtf8().constData()).internal_object());
}

void TXmlDocument::Clear()
{
    FDocument->reset();
}

QByteArray TXmlDocument::SaveToBuffer(TXmlLayout layout) const
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Writes the nodes at the top level in order, each on its own line. pugixml's default options
    // keep no comments, processing instructions or document type, so those of a loaded file do not
    // come back here.
    for (const pugi::xml_node& node : FDocument->children()) {
        // The header above is already written and names UTF-8, which is what AppendNode produces,
        // so a declaration in the tree would be a second one.
        if (node.type() == pugi::node_declaration)
            continue;
        AppendNode(out, node, layout == TXmlLayout::Indented, 0);
        out += '\n';
    }
    return out;
}

void TXmlDocument::SaveToFile(const QString& path, TXmlLayout layout) const
{
    // The output is built before the file is opened, so a refused character throws without
    // touching the disk.
    const QByteArray data = SaveToBuffer(layout);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit, so a
    // failure at any of these steps leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write the XML file \"%1\": %2").arg(path, file.errorString()));
}
