#include "platform/xml/uXmlDocument.h"

#include <QFile>
#include <QSaveFile>

#include <pugixml.hpp>

#include <cstring>

namespace {

pugi::xml_node Node(pugi::xml_node_struct* p)
{
    return pugi::xml_node(p);
}

const char* LocalPart(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool IsElementNamed(const pugi::xml_node& n, const QByteArray& localName)
{
    return n.type() == pugi::node_element &&
           (localName.isEmpty() || std::strcmp(LocalPart(n.name()), localName.constData()) == 0);
}

bool IsText(const pugi::xml_node& n)
{
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// The five predefined entities everywhere; carriage returns (and in attributes also line feeds and tabs)
// as character references so that a reader's normalisation gives them back. Other control characters
// cannot be held by XML 1.0 at all and are left out, so the file always parses.
void AppendEscaped(QByteArray& out, const char* s, bool attribute)
{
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
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
    }
}

void AppendCData(QByteArray& out, const char* s)
{
    QByteArray text(s);
    text.replace("]]>", "]]]]><![CDATA[>");
    out += "<![CDATA[" + text + "]]>";
}

void AppendNode(QByteArray& out, const pugi::xml_node& node, bool indented, int depth)
{
    switch (node.type()) {
    case pugi::node_pcdata:
        AppendEscaped(out, node.value(), false);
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
    default:
        return;
    }
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute& a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value(), true);
        out += '"';
    }
    if (!node.first_child()) {
        out += "/>";
        return;
    }
    out += '>';
    // Text inside an element is never re-indented: the blanks would become part of it.
    bool hasText = false;
    for (const pugi::xml_node& child : node.children())
        hasText = hasText || IsText(child);
    const bool breakLines = indented && !hasText;
    for (const pugi::xml_node& child : node.children()) {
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
    return p.type() == pugi::node_element ? TXmlNode(p.internal_object()) : TXmlNode();
}

QString TXmlNode::Text() const
{
    QByteArray text;
    for (const pugi::xml_node& child : Node(FNode).children())
        if (IsText(child))
            text += child.value();
    return QString::fromUtf8(text);
}

QString TXmlNode::Attribute(const QString& name, const QString& defaultValue) const
{
    const pugi::xml_attribute a = Node(FNode).attribute(name.toUtf8().constData());
    return a ? QString::fromUtf8(a.value()) : defaultValue;
}

bool TXmlNode::HasAttribute(const QString& name) const
{
    return static_cast<bool>(Node(FNode).attribute(name.toUtf8().constData()));
}

TXmlNode TXmlNode::Child(const QString& localName) const
{
    const QByteArray local = localName.toUtf8();
    for (const pugi::xml_node& child : Node(FNode).children())
        if (IsElementNamed(child, local))
            return TXmlNode(child.internal_object());
    return {};
}

QList<TXmlNode> TXmlNode::Children(const QString& localName) const
{
    const QByteArray local = localName.toUtf8();
    QList<TXmlNode> result;
    for (const pugi::xml_node& child : Node(FNode).children())
        if (IsElementNamed(child, local))
            result.append(TXmlNode(child.internal_object()));
    return result;
}

TXmlNode TXmlNode::Find(const QString& localName) const
{
    if (!FNode)
        return {};
    const QByteArray local = localName.toUtf8();
    const pugi::xml_node found =
        Node(FNode).find_node([&](const pugi::xml_node& n) { return IsElementNamed(n, local); });
    return TXmlNode(found.internal_object());
}

TXmlNode TXmlNode::Path(const QString& path) const
{
    TXmlNode node = *this;
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        node = node.Child(step);
    return node;
}

QString TXmlNode::ChildText(const QString& localName, const QString& defaultValue) const
{
    const TXmlNode child = Child(localName);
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
    const TXmlNode child = AddChild(name);
    child.SetText(text);
    return child;
}

const TXmlNode& TXmlNode::SetText(const QString& text) const
{
    pugi::xml_node node = Node(FNode);
    for (pugi::xml_node child = node.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (IsText(child))
            node.remove_child(child);
        child = next;
    }
    if (!text.isEmpty())
        node.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
    return *this;
}

const TXmlNode& TXmlNode::SetAttribute(const QString& name, const QString& value) const
{
    pugi::xml_node node = Node(FNode);
    const QByteArray key = name.toUtf8();
    pugi::xml_attribute a = node.attribute(key.constData());
    if (!a)
        a = node.append_attribute(key.constData());
    a.set_value(value.toUtf8().constData());
    return *this;
}

const TXmlNode& TXmlNode::DeclareNamespace(const QString& prefix, const QString& uri) const
{
    return SetAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix, uri);
}

// ---- TXmlDocument ----------------------------------------------------------------------------------

TXmlDocument::TXmlDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}

TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Cannot read the XML file \"%1\": %2").arg(path, file.errorString()));
    LoadFromBuffer(file.readAll(), path);
}

void TXmlDocument::LoadFromBuffer(const QByteArray& data, const QString& sourceName)
{
    FDocument->reset();
    const pugi::xml_parse_result result = FDocument->load_buffer(data.constData(), size_t(data.size()),
                                                                 pugi::parse_default, pugi::encoding_auto);
    if (result)
        return;
    FDocument->reset();
    // Line and column from the byte offset; the column counts UTF-8 characters.
    const qint64 offset = qBound(qint64(0), qint64(result.offset), qint64(data.size()));
    int line = 1;
    qint64 lineStart = 0;
    for (qint64 i = 0; i < offset; ++i)
        if (data[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    if (lineStart == 0 && data.startsWith("\xEF\xBB\xBF"))
        lineStart = qMin<qint64>(3, offset);
    int column = 1;
    for (qint64 i = lineStart; i < offset; ++i)
        if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80)
            ++column;
    const QString description = QString::fromUtf8(result.description());
    const QString source =
        sourceName.isEmpty() ? QStringLiteral("XML data") : QStringLiteral("\"%1\"").arg(sourceName);
    throw EXmlParseError(QStringLiteral("Cannot read %1: %2 at line %3, column %4")
                             .arg(source, description)
                             .arg(line)
                             .arg(column),
                         description, offset, line, column);
}

TXmlNode TXmlDocument::Root() const
{
    return TXmlNode(FDocument->document_element().internal_object());
}

TXmlNode TXmlDocument::CreateRoot(const QString& name)
{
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
    for (const pugi::xml_node& node : FDocument->children()) {
        if (node.type() == pugi::node_declaration)
            continue;
        AppendNode(out, node, layout == TXmlLayout::Indented, 0);
        out += '\n';
    }
    return out;
}

void TXmlDocument::SaveToFile(const QString& path, TXmlLayout layout) const
{
    const QByteArray data = SaveToBuffer(layout);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write the XML file \"%1\": %2").arg(path, file.errorString()));
}
