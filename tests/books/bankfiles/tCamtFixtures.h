#pragma once
// Bank statement files for the tests, written from the standard's structure: a document of one
// version, its reports, and entries as banks write them.

#include "bankfiles/uCamtReader.h"
#include "platform/db/uDatabase.h"
#include "platform/xml/uXmlDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <iostream>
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

// A booked entry of the own account as a bank writes it in camt.05x.001.02: a card fee (money out) or
// interest (money in), its reference, amount ("1.00") and day ("2014-05-10").
inline QString CamtBankEntry(bool credit, const QString& reference, const QString& amount, const QString& day)
{
    return QStringLiteral(
               "<Ntry><Amt Ccy=\"EUR\">%2</Amt><CdtDbtInd>%4</CdtDbtInd><Sts>BOOK</Sts>"
               "<BookgDt><Dt>%3</Dt></BookgDt><ValDt><Dt>%3</Dt></ValDt><AcctSvcrRef>%1</AcctSvcrRef>"
               "<BkTxCd><Domn><Cd>ACMT</Cd><Fmly><Cd>%5</Cd><SubFmlyCd>%6</SubFmlyCd></Fmly>"
               "</Domn></BkTxCd><NtryDtls><TxDtls><RmtInf><Ustrd>%7</Ustrd></RmtInf></TxDtls>"
               "</NtryDtls></Ntry>")
        .arg(reference, amount, day, credit ? QStringLiteral("CRDT") : QStringLiteral("DBIT"),
             credit ? QStringLiteral("MCOP") : QStringLiteral("MDOP"),
             credit ? QStringLiteral("INTR") : QStringLiteral("FEES"),
             credit ? QStringLiteral("Interest") : QStringLiteral("Card fee"));
}

inline QString CamtCardFee(const QString& reference, const QString& amount, const QString& day)
{
    return CamtBankEntry(false, reference, amount, day);
}

// The own account's file of one day, whole as a bank sends it: the intraday account report (camt.052)
// or the day's statement (camt.053), version 001.02, holding the entries.
inline QByteArray CamtDayFile(bool statement, const QString& day, const QString& entries,
                              const QString& iban = CamtOwnIban)
{
    const QString report = statement ? QStringLiteral("Stmt") : QStringLiteral("Rpt");
    const QString root = statement ? QStringLiteral("BkToCstmrStmt") : QStringLiteral("BkToCstmrAcctRpt");
    const QString balance =
        statement
            ? QStringLiteral("<Bal><Tp><CdOrPrtry><Cd>OPBD</Cd></CdOrPrtry></Tp><Amt Ccy=\"EUR\">100.00</Amt>"
                             "<CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>%1</Dt></Dt></Bal>")
                  .arg(day)
            : QString();
    return CamtUtf8(
        QStringLiteral(
            "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:%1\"><%2><GrpHdr><MsgId>%3-%4</MsgId>"
            "<CreDtTm>%4T18:00:00</CreDtTm></GrpHdr><%5><Id>%3-%4</Id><CreDtTm>%4T18:00:00</CreDtTm>"
            "<FrToDt><FrDtTm>%4T00:00:00</FrDtTm><ToDtTm>%4T23:59:59</ToDtTm></FrToDt><Acct><Id>"
            "<IBAN>%6</IBAN></Id><Ccy>EUR</Ccy><Ownr><Nm>Books Ltd</Nm></Ownr></Acct>%7%8</%5></%2>"
            "</Document>")
            .arg(statement ? QStringLiteral("camt.053.001.02") : QStringLiteral("camt.052.001.02"), root,
                 report, day, report, iban, balance, entries));
}

// What xmllint says of the file against its message definition (ZOLBEK_SCHEMA_DIR, else the
// repository's test data); empty when the file keeps to it, or when xmllint or the definition is not at
// hand (said on the output).
inline QString CamtSchemaErrors(const QByteArray& file, const QString& version)
{
    QStringList dirs;
    if (qEnvironmentVariableIsSet("ZOLBEK_SCHEMA_DIR"))
        dirs << qEnvironmentVariable("ZOLBEK_SCHEMA_DIR");
    dirs << QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../../data/schemas"));
    QString schema;
    for (const QString& d : dirs)
        if (QFile::exists(QDir(d).filePath(version + QStringLiteral(".xsd"))))
            schema = QDir(d).filePath(version + QStringLiteral(".xsd"));
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (schema.isEmpty() || xmllint.isEmpty()) {
        std::cout << "[ SKIPPED  ] schema check of " << version.toStdString() << ": "
                  << (xmllint.isEmpty() ? "xmllint (libxml2-utils)" : "the schema") << " is not at hand\n";
        return {};
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.xml"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return QStringLiteral("cannot write ") + path;
    out.close();
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, path});
    if (!lint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}
