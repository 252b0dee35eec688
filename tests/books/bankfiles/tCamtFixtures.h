#pragma once
// Bank statement files for the tests, written from the standard's structure: a document of one
// version, its reports, and entries as banks write them.

#include "bankfiles/uCamtReader.h"
#include "platform/db/uDatabase.h"
#include "platform/xml/uXmlDocument.h"

#include <QRegularExpression>
#include <QString>
#include <ostream>

inline const QString CamtOwnIban = QStringLiteral("EE382200221020145685");
inline const QString CamtOtherIban = QStringLiteral("EE471000001020145685");

// A report ("R", renamed to Stmt or Rpt) of the account, for May 2014, owned by "Books Ltd".
inline QString CamtReport(const QString& iban, const QString& currency, const QString& entries,
                          const QString& id = QStringLiteral("1"))
{
    return QStringLiteral(
               "<R><Id>%1</Id><CreDtTm>2014-06-01T08:00:00</CreDtTm>"
               "<FrToDt><FrDtTm>2014-05-01T00:00:00</FrDtTm><ToDtTm>2014-05-31T23:59:59</ToDtTm></FrToDt>"
               "<Acct><Id><IBAN>%2</IBAN></Id><Ccy>%3</Ccy><Ownr><Nm>Books Ltd</Nm></Ownr></Acct>"
               "<Bal><Amt Ccy=\"%3\">1.00</Amt></Bal>%4</R>")
        .arg(id, iban, currency, entries);
}

// The file: version "camt.053.001.02" or "camt.052.001.08" ...; elements prefixed when prefix is given.
inline QString CamtDocument(const QString& version, const QString& reports, const QString& prefix = {},
                            bool groupHeader = true)
{
    const bool report = version.contains(QLatin1String(".052."));
    QString body = reports;
    body.replace(QLatin1String("<R>"), report ? QLatin1String("<Rpt>") : QLatin1String("<Stmt>"));
    body.replace(QLatin1String("</R>"), report ? QLatin1String("</Rpt>") : QLatin1String("</Stmt>"));
    const QString root = report ? QStringLiteral("BkToCstmrAcctRpt") : QStringLiteral("BkToCstmrStmt");
    QString xml =
        QStringLiteral("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:%1\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><%2>%3%4</%2></Document>")
            .arg(version, root,
                 groupHeader ? QStringLiteral("<GrpHdr><MsgId>M1</MsgId>"
                                              "<CreDtTm>2014-06-01T08:00:00</CreDtTm></GrpHdr>")
                             : QString(),
                 body);
    if (!prefix.isEmpty()) {
        xml.replace(QRegularExpression(QStringLiteral("<(/?)([A-Z][A-Za-z]*)")),
                    QStringLiteral("<\\1") + prefix + QStringLiteral(":\\2"));
        xml.replace(QLatin1String("xmlns=\""), QStringLiteral("xmlns:") + prefix + QStringLiteral("=\""));
    }
    return xml;
}

inline QByteArray CamtUtf8(const QString& document)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + document.toUtf8();
}

// The file read as the import reads it, for a company keeping its books in euros.
inline TCamtRead CamtReadFile(TDatabase& db, const QByteArray& bytes)
{
    TXmlDocument doc;
    doc.LoadFromBuffer(bytes, QStringLiteral("statement.xml"), TXmlReadLimits{true, StatementFileMaxBytes});
    return ReadCamt(db, doc, CamtKindOf(doc), QStringLiteral("EUR"));
}

// The company's own EUR account, as the bank register stores it.
inline int CamtAddOwnAccount(TDatabase& db, const QString& number = CamtOwnIban)
{
    const int eur = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    db.Execute(QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID) values ('Own', ?, ?)"),
               {number, eur});
    return eur;
}

inline void PrintTo(const TCamtEntry& e, std::ostream* os)
{
    const QStringList fields = {
        e.AccServicerRef, e.DbtrName,     e.DbtrAccount,   e.CdtrName,
        e.CdtrAccount,    e.CdtDbtInd,    e.Status,        QString::number(e.Amount, 'f', 5),
        e.Currency,       e.BookingDate,  e.ValueDate,     e.Document,
        e.ReferenceNr,    e.Description,  e.TrxDomnCode,   e.TrxFmlyCode,
        e.TrxSubFmlyCode, e.TrxPrtryCode, e.TrxPrtryIssuer};
    *os << fields.join(QLatin1Char('|')).toStdString();
}
