#pragma once
// The journal editor with its list window over an Estonian company in 2014, Mari logged in, two
// accounts of the company's own and the clock fixed; transactions are entered through the editor.

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fJournalEntry.h"
#include "ledger/fJournalEntryOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/zip/uZip.h"
#include "tests/support/uCompanyFixture.h"

#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

class JournalWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(10, 0, 0, 0));
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        data = std::make_unique<TData>();
        data->SetDatabaseDirectory(company->Folder());
        data->SetSessionActive(true);
        data->PrivateFolder = privateDir.path();
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
        dialog = std::make_unique<TfrmDialog>();
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        for (const char* code : {"1010", "3010"})
            Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                        "VALUES (?, ?, 0, 0, 0)"),
                         {QLatin1String(code), QLatin1String(code)});
        bank = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM ACCOUNTS WHERE CODE = '1010'")).toInt();
        sales = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM ACCOUNTS WHERE CODE = '3010'")).toInt();
        editor = std::make_unique<TfrmJournalEntry>();
        editor->Show();
        list = std::make_unique<TfrmJournalEntryOpen>();
    }
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        list.reset();
        editor.reset();
        login.reset();
        dialog.reset();
        localization.reset();
        InstallWindowHooks();
        data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
        ResetClockForTests();
    }
    TDatabase& Db() { return *data->database; }
    TGridColumn* EditorColumn(const char* name)
    {
        return editor->cxEntries->ColumnByName(QLatin1String(name));
    }
    // New, the date, the document and the lines typed in the grid (debit > 0, credit < 0), unsaved.
    void Enter(TDateTime date, const QString& document, const std::vector<std::pair<int, double>>& lines)
    {
        editor->btnNewClick();
        ASSERT_TRUE(editor->Editing());
        editor->datKuupaev->SetDate(date);
        editor->datKuupaevExit();
        editor->edtDocNo->setText(document);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                editor->btnInsertRowClick();
            const int row = int(i);
            ASSERT_TRUE(editor->cxEntries->SetCellValue(row, EditorColumn("colAccount"), lines[i].first));
            const double amount = lines[i].second;
            ASSERT_TRUE(editor->cxEntries->SetCellText(
                row, EditorColumn(amount > 0 ? "colDebit" : "colCredit"), QString::number(std::abs(amount))));
        }
    }
    int Save(TDateTime date, const QString& document, double amount)
    {
        Enter(date, document, {{bank, amount}, {sales, -amount}});
        editor->btnSaveClick();
        EXPECT_FALSE(editor->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        return editor->edtID->text().toInt();
    }
    int Count(const QString& sql) { return Db().ExecuteScalar(sql).toInt(); }

    // A sheet's cells by reference ("A2"), shared strings resolved, read as a spreadsheet program
    // reads the .xlsx: a zip of XML parts.
    static QMap<QString, QString> SheetCells(const QString& path)
    {
        TZipReader zip(path);
        QStringList strings;
        if (zip.IndexOf(QStringLiteral("xl/sharedStrings.xml")) >= 0) {
            QXmlStreamReader xml(zip.ExtractToMemory(QStringLiteral("xl/sharedStrings.xml")));
            while (xml.readNextStartElement() || !xml.atEnd())
                if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                    strings << xml.readElementText();
                else
                    xml.readNext();
        }
        QMap<QString, QString> cells;
        QXmlStreamReader xml(zip.ExtractToMemory(QStringLiteral("xl/worksheets/sheet1.xml")));
        QString ref;
        bool shared = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("c")) {
                ref = xml.attributes().value(QLatin1String("r")).toString();
                shared = xml.attributes().value(QLatin1String("t")) == QLatin1String("s");
            } else if (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t")) {
                const QString value = xml.readElementText();
                cells[ref] = shared ? strings.value(value.toInt()) : value;
            }
        }
        return cells;
    }

    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TData> data;
    std::unique_ptr<TfrmDialog> dialog;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmJournalEntry> editor;
    std::unique_ptr<TfrmJournalEntryOpen> list;
    QTemporaryDir privateDir;
    QStringList messages;
    int bank = 0, sales = 0;
};
