#pragma once
// XML documents: bank statements read, payment and e-invoice files written. Reading goes by local
// names, so a file that puts its elements in a default namespace and one that uses a prefix read the
// same. Reading decodes the declared encoding (UTF-8, UTF-16, single-byte code pages such as
// windows-1257 or ISO-8859-15) and refuses what XML parsers refuse: bytes that are not of that
// encoding, characters XML forbids, undefined entities such as "&nbsp;", content outside the root.
// Files are written in UTF-8 behind the declaration <?xml version="1.0" encoding="UTF-8"?> and saved
// atomically; a text or attribute with a character XML cannot carry is refused when it is set.

#include "platform/rtl/uExceptions.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

// The namespace name of XML Schema instances (xsi:schemaLocation, xsi:noNamespaceSchemaLocation).
inline constexpr const char* XmlSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// A document that cannot be parsed; the position is 1-based, the column counts characters, the offset
// counts bytes of the document read as UTF-8.
class EXmlParseError : public EInOutError {
public:
    EXmlParseError(QString message, QString description, qint64 offset, int line, int column)
        : EInOutError(std::move(message)), FDescription(std::move(description)), FOffset(offset), FLine(line),
          FColumn(column)
    {
    }
    const QString& Description() const noexcept { return FDescription; }
    qint64 Offset() const noexcept { return FOffset; }
    int Line() const noexcept { return FLine; }
    int Column() const noexcept { return FColumn; }
    const char* ClassName() const noexcept override { return "EXmlParseError"; }

private:
    QString FDescription;
    qint64 FOffset;
    int FLine;
    int FColumn;
};

// A handle on an element of a TXmlDocument; valid while the document lives. A null node answers every
// question with an empty result, so lookups can be chained without checks.
class TXmlNode {
public:
    TXmlNode() = default;
    explicit TXmlNode(pugi::xml_node_struct* node) : FNode(node) {}

    bool IsNull() const { return FNode == nullptr; }
    explicit operator bool() const { return FNode != nullptr; }
    bool operator==(const TXmlNode& other) const { return FNode == other.FNode; }

    QString Name() const;      // as written, with its prefix
    QString LocalName() const; // without the prefix
    QString Prefix() const;
    // The namespace the element's prefix (or the default namespace) is bound to.
    QString NamespaceUri() const;
    TXmlNode Parent() const;

    // The element's own text (its direct text and CDATA children), not trimmed; whitespace that is all an
    // element holds is its text.
    QString Text() const;
    // Names are looked up as given (a QString, a Latin-1 or a UTF-8 literal); a literal is compared
    // without being converted, which matters where a file's every entry is searched.
    QString Attribute(QAnyStringView name, const QString& defaultValue = {}) const;
    bool HasAttribute(QAnyStringView name) const;

    // The first direct child element with this local name.
    TXmlNode Child(QAnyStringView localName) const;
    // The direct child elements with this local name (all of them when empty), in document order.
    QList<TXmlNode> Children(QAnyStringView localName = {}) const;
    // The first element with this local name below this one, depth first in document order.
    TXmlNode Find(QAnyStringView localName) const;
    // Direct children step by step: "BkToCstmrStmt/Stmt/Acct".
    TXmlNode Path(const QString& path) const;
    QString ChildText(QAnyStringView localName, const QString& defaultValue = {}) const;
    QString PathText(const QString& path, const QString& defaultValue = {}) const;

    // Building. Names are written as given ("Document", "xsi:schemaLocation").
    TXmlNode AddChild(const QString& name) const;
    TXmlNode AddChild(const QString& name, const QString& text) const;
    // Texts and values with a character XML cannot carry (control characters other than tab, line feed
    // and carriage return, U+FFFE, U+FFFF, unpaired surrogates) raise EInOutError naming the element.
    const TXmlNode& SetText(const QString& text) const;
    // Replaces the value of an existing attribute in place, else appends the attribute.
    const TXmlNode& SetAttribute(const QString& name, const QString& value) const;
    // Declares a namespace on this element: xmlns="uri" for an empty prefix, else xmlns:prefix="uri".
    const TXmlNode& DeclareNamespace(const QString& prefix, const QString& uri) const;

private:
    friend class TXmlSubtree;
    pugi::xml_node_struct* FNode = nullptr;
};

// The elements of one part of a document (an element and all below it) listed once in document order,
// for many lookups within that part: a reader that asks a dozen questions of each of thousands of
// entries walks each entry once, not once a question. Find and Child answer as TXmlNode's do; a node
// outside the part is answered by the node itself. Valid while the document is neither changed nor
// destroyed; Reset reuses the list's memory for the next part.
class TXmlSubtree {
public:
    TXmlSubtree() = default;
    explicit TXmlSubtree(const TXmlNode& top) { Reset(top); }
    void Reset(const TXmlNode& top);

    TXmlNode Find(const TXmlNode& below, QAnyStringView localName) const;
    TXmlNode Child(const TXmlNode& below, QAnyStringView localName) const;
    QString ChildText(const TXmlNode& below, QAnyStringView localName) const;

private:
    struct TElement {
        pugi::xml_node_struct* Node;
        const char* LocalName;
        qsizetype LocalSize;
        qsizetype End; // the index after the element's last descendant
    };
    qsizetype IndexOf(const TXmlNode& node) const;
    TXmlNode Search(const TXmlNode& below, QAnyStringView localName, bool childrenOnly) const;
    std::vector<TElement> FElements;
    std::vector<qsizetype> FOpen;
};

// What a file from outside may not be. A document type is refused because its entities and external
// references are what attacks on XML readers are made of, and no file exchanged with a bank needs one;
// the size is checked before the file is read, so a huge file is not taken into memory.
struct TXmlReadLimits {
    bool RefuseDocumentType = false;
    qint64 MaxBytes = 0; // 0: any size
};

enum class TXmlLayout {
    Indented, // one element per line, two blanks per level
    Compact,  // the declaration line, then the root element on one line, each ending with a line feed
};

class TXmlDocument {
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Loading replaces the content; a document that does not parse raises EXmlParseError and leaves the
    // document empty. A file that cannot be read raises EInOutError.
    // A file or data beyond the limits raises EXmlParseError too.
    void LoadFromFile(const QString& path, const TXmlReadLimits& limits = {});
    // sourceName names the data in error messages.
    void LoadFromBuffer(const QByteArray& data, const QString& sourceName = {},
                        const TXmlReadLimits& limits = {});

    TXmlNode Root() const;
    // Starts a new document with this root element.
    TXmlNode CreateRoot(const QString& name);
    void Clear();

    QByteArray SaveToBuffer(TXmlLayout layout = TXmlLayout::Indented) const;
    // Writes a temporary file beside the target and renames it, so a failure leaves the old file whole.
    void SaveToFile(const QString& path, TXmlLayout layout = TXmlLayout::Indented) const;

private:
    std::unique_ptr<pugi::xml_document> FDocument;
};
