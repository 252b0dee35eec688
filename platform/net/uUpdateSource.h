#pragma once
// Where program updates come from and how an update archive proves that the publisher made it.
// The installation's settings file ("sets.ini" beside the program, section [Online]) names the
// update folder ("UpdateBaseAddress", https only), the certificates to trust ("CaFile") and the
// publisher's public key ("UpdatePublicKey", Ed25519, the 32 key bytes in base64 or a PEM block).

#include <QByteArray>
#include <QString>

struct TUpdateSource {
    QString UpdateBaseAddress; // ends with "/"; empty: no updates
    QString CaFile;            // empty: the system's certificate store
    QString PublicKey;         // as written in the settings; empty: the published digest is checked
};
TUpdateSource ReadUpdateSource(const QString& programFolder);

// An address the online services may fetch: https with a host.
bool IsHttpsAddress(const QString& address);
// A download address: https on the same host and port as the base address, with no user part.
bool IsAllowedDownloadUrl(const QString& url, const QString& baseAddress);

// The 32 bytes of an Ed25519 public key written as base64 or as a PEM public-key block; empty when
// the text is neither.
QByteArray DecodeUpdatePublicKey(const QString& text);
// A detached signature file's 64 bytes: the raw bytes, or base64 text; empty when it is neither.
QByteArray DecodeUpdateSignature(const QByteArray& fileContents);
// The SHA-256 digest a digest file publishes: its first word, 64 hexadecimal digits, in lower case
// ("<digest>  <name>" as the usual tools write it); empty when the file holds no such word.
QString DecodeUpdateDigest(const QByteArray& fileContents);

// True when the signature is the publisher's Ed25519 signature of the file's bytes. A missing or
// unreadable file, a key or signature of the wrong length, and a mismatch all give false.
bool VerifyUpdateSignature(const QString& fileName, const QByteArray& signature, const QByteArray& publicKey);
