#pragma once
// Message digests of buffers and files: MD5 (download checks, Content-MD5 headers, storage entity
// tags) and SHA-256. Hex texts are lower case; callers that show upper case convert.

#include <QByteArray>
#include <QString>

enum class TDigestKind { Md5, Sha256 };

// The raw digest bytes.
QByteArray DigestOfBuffer(TDigestKind kind, const QByteArray& data);
// Reads the file in blocks, never whole; raises EInOutError when it cannot be opened or read.
QByteArray DigestOfFile(TDigestKind kind, const QString& fileName);

QString Md5Hex(const QByteArray& data);
QString Md5FileHex(const QString& fileName);
QString Sha256Hex(const QByteArray& data);
QString Sha256FileHex(const QString& fileName);

// Base64 of the raw MD5, the form of a Content-MD5 header.
QString Md5Base64(const QByteArray& data);
QString Md5FileBase64(const QString& fileName);
