#pragma once
// The company of the invoice e-mail and mailing window tests, on both engines: the sender settings, a
// bank, a local-layout customer with an address and an English-layout one, three invoices of May 2014
// with a line each, the invoice window showing the first; and stand-in programs (a shell script that
// writes its arguments, one a line, beside itself).

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "tests/app/tEngineSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

class InvoiceMailingWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetCountryFormatSettings(QStringLiteral("EE"));
        SetClockForTests(EncodeDate(2014, 5, 10) + 0.5);
        SetProgramFolderForTests(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        // A language table of its own that translates the invoice words, so the English layout's
        // untranslated words differ.
        const QString languages = programs.filePath(QStringLiteral("Languages"));
        QDir().mkpath(languages);
        ASSERT_TRUE(QFile::copy(
            QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("Languages/EESTI.db")),
            languages + QStringLiteral("/EESTI.db")));
        QFile::setPermissions(languages + QStringLiteral("/EESTI.db"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        session.Data()->LanguageFolder = languages;
        session.Data()->LanguageFileName = QStringLiteral("EESTI");
        session.Data()->OpenLanguageTable();
        // The shipped table need not hold the text yet (it learns texts as they are shown), so the rows of
        // the invoice window's and the mailing window's sections are written here.
        session.Data()->LanguageDatabase->Execute(
            QStringLiteral("DELETE FROM LANGUAGE WHERE Original = 'Invoice No.'"));
        for (const char* form : {"IB", "InvoiceMailing"})
            session.Data()->LanguageDatabase->Execute(
                QStringLiteral(
                    "INSERT INTO LANGUAGE (Form, Original, Translated, Version) VALUES (?, 'Invoice "
                    "No.', 'Arve nr.', '')"),
                {QLatin1String(form)});
        TDatabase& db = Db();
        for (const auto& [name, value] :
             {std::pair{"company-name", "Kala AS"}, std::pair{"company-invoiceuser_email", "arved@kala.test"},
              std::pair{"company-invoice_ccemail", "copy@kala.test"},
              std::pair{"company-phone", "6 123 456"}})
            SetUserSetting(db, QLatin1String(name), QLatin1String(value));
        eur = db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        db.Execute(
            QStringLiteral("INSERT INTO BANK (BANKNAME, BANKACCOUNTNR, ACCOUNTID, CURRENCYID, ISPRINTED, "
                           "IBAN, BIC_SWIFT, DESCRIPTION) VALUES ('North Bank', 'EE382200221020145685', "
                           "1, ?, 1, 'EE382200221020145685', 'NRTHEE22', 'North Bank')"),
            {eur});
        bank = int(db.LastInsertId());
        local = Customer("Mets OU", "mets@mets.test", "");
        english = Customer("Wood Ltd", "wood@wood.test", "1");
        db.Execute(
            QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, TAXTYPEID) VALUES ('20%', '20%', 20, 1)"));
        tax = int(db.LastInsertId());
        db.Execute(QStringLiteral(
            "INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID) VALUES ('SV', 'Service', 'h', 2)"));
        article = int(db.LastInsertId());
        invoices = {Invoice("A-1", "2014-05-02", local), Invoice("A-2", "2014-05-03", english),
                    Invoice("A-3", "2014-05-04", local)};
        window = std::make_unique<TfrmInvoice>();
        window->Show();
        ASSERT_TRUE(window->LocateInvoice(invoices[0]));
        window->ShowDocument();
    }
    void TearDown() override
    {
        window.reset();
        localization.reset();
        if (session.Data())
            session.Data()->CloseLanguageTable();
        SetProgramFolderForTests({});
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    int Customer(const char* name, const char* mail, const char* form)
    {
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (Company, Email, RELATIONTYPE, INVOICEFORM, "
                                    "CustomerBankID) VALUES (?, ?, 0, ?, ?)"),
                     {QLatin1String(name), QLatin1String(mail), QLatin1String(form), bank});
        return int(Db().LastInsertId());
    }
    int Invoice(const char* nr, const char* date, int partner)
    {
        TDatabase& db = Db();
        db.Execute(
            QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, "
                           "VAT_TAX_BOUND, ISDELETED) VALUES (?, ?, ?, '2014-05-20', ?, ?, 1, 12, 2, 0, "
                           "0, 2, 0)"),
            {QLatin1String(nr), QLatin1String(date), QLatin1String(date), partner, eur});
        const int id = int(db.LastInsertId());
        db.Execute(
            QStringLiteral(
                "INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, LTAX, "
                "DESCRIPTION, HIDENLINENO, FIRSTID) VALUES (?, ?, 1, 10, ?, 10, 2, ?, 1, 0)"),
            {id, article, tax, QStringLiteral("Work on %1").arg(QLatin1String(nr))});
        return id;
    }
    // A stand-in program: writes its arguments, one a line, into "<path>.args".
    QString StandIn(const QString& name)
    {
        const QString path = programs.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // The arguments a stand-in was started with, once it has written them (empty when it never ran).
    static QStringList ArgsOf(const QString& path, int waitMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(path + QStringLiteral(".args")) && timer.elapsed() < waitMs)
            QThread::msleep(20);
        QFile f(path + QStringLiteral(".args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        args.removeLast(); // after the last line end
        return args;
    }
    static QString PdfText(const QByteArray& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-"), QStringLiteral("-")});
        p.write(pdf);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmInvoice> window;
    QTemporaryDir programs;
    int eur = 0, bank = 0, local = 0, english = 0, tax = 0, article = 0;
    std::vector<int> invoices;
};
