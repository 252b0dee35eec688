#pragma once
// Plain text in rich-text (RTF) files, such as the default message of invoice e-mails: the reader
// keeps the text of the body (paragraphs and line breaks as line feeds, tabs, code-page and Unicode
// characters) and drops formatting, font and colour tables, pictures and other destinations; the
// writer makes a minimal RTF document of a text that word processors open.

#include <QByteArray>
#include <QString>

// The text of an RTF document; a text that does not begin with "{\rtf" is taken as plain text.
QString RtfToPlainText(const QByteArray& rtf);
// An RTF document holding the text (line feeds become paragraphs; characters outside ASCII are
// written as \uN with a "?" for readers without Unicode).
QByteArray PlainTextToRtf(const QString& text);

// The files: reading raises EInOutError when the file cannot be read; writing replaces the file
// atomically and raises EInOutError on a failure.
QString ReadRtfTextFile(const QString& path);
void WriteRtfTextFile(const QString& path, const QString& text);
