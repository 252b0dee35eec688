#pragma once
// An e-mail as the program builds it (addresses, texts, attachments) and its MIME form, built here:
// UTF-8 headers as RFC 2047 encoded-words, UTF-8 bodies in quoted-printable, attachments in base64.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TMailAddress {
    QString Address;
    QString Name; // display name, may be empty
};

// Parses a comma-separated address list: "a@x.ee", "Name <a@x.ee>", "\"Last, First\" <a@x.ee>".
// Empty items are dropped.
QList<TMailAddress> ParseAddressList(const QString& text);

// True for an address that can stand in an SMTP command and a header unchanged: something@something
// with no blanks, control characters, angle brackets or commas.
bool IsValidMailAddress(const QString& address);

// Content type of an attachment by the extension of its file name (upper-case comparison);
// "application/octet-stream" for anything not in the table.
QString MimeTypeOfExtension(const QString& fileName);

// "Sat, 4 May 2024 17:45:02 +0300": English names whatever the locale, the time's own UTC offset.
QString FormatRfc822Date(const QDateTime& time);

struct TMailAttachment {
    QString FileName;    // the name the recipient sees
    QString ContentType; // empty: by the file name's extension
    QByteArray Data;

    static TMailAttachment FromMemory(const QString& fileName, const QByteArray& data,
                                      const QString& contentType = {});
    // Reads the whole file; raises EInOutError when it cannot. The name defaults to the file's own.
    static TMailAttachment FromFile(const QString& path, const QString& fileName = {},
                                    const QString& contentType = {});
};

struct TMailMessage {
    TMailAddress From;
    QList<TMailAddress> To;
    QList<TMailAddress> Cc;
    QList<TMailAddress> Bcc; // envelope only, never in the headers
    QList<TMailAddress> ReplyTo;
    QString Subject;
    QString Body;     // plain text
    QString HtmlBody; // optional; sent beside the plain text as multipart/alternative
    QList<TMailAttachment> Attachments;
    QList<QPair<QString, QString>> ExtraHeaders; // e.g. X-Mailer
    QDateTime Date;                              // invalid: the time of encoding
    QString MessageId;                           // empty: a new one, <random@sender's domain>

    // Every envelope recipient: To, Cc and Bcc, each address once.
    QStringList Recipients() const;
};

// The message as sent after DATA: CRLF line ends, no dot-stuffing (the transport adds it).
// Header texts lose CR and LF so that no value can add a header of its own.
QByteArray EncodeMailMessage(const TMailMessage& message);

// Encodes a header text as RFC 2047 encoded-words when it is not plain printable ASCII.
QByteArray EncodeHeaderText(const QString& text);
