/*
 * Opens the editor and its list window over the company that the base fixture sets up, and gives
 * tests short ways to fill the books and to read an exported sheet. Save() goes through Enter(),
 * which works the same handlers and grid cells a user would, so each stored transaction has passed
 * the editor's own checks. SheetCells() stands apart from the windows: it needs just the path of
 * an .xlsx file. Both windows live from SetUp to TearDown, inside the life of the company.
 */
#pragma once
// The journal editor with its list window, over the editor tests' company (tJournalEntryFixture.h);
// transactions are entered through the editor.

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
#include "tests/app/ledger/tJournalEntryFixture.h"
#include "tests/support/uCompanyFixture.h"

#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

class JournalWindowsTest : public JournalEntryTest {
protected:
    void SetUp() override
    {
        JournalEntryTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that call, so it is
        // checked here before any window is built on a company that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        editor = std::make_unique<TfrmJournalEntry>();
        editor->Show();
        list = std::make_unique<TfrmJournalEntryOpen>();
    }
    void TearDown() override
    {
        // The windows go in the reverse order of their making, and both before the base class
        // takes the company down.
        list.reset();
        editor.reset();
        JournalEntryTest::TearDown();
    }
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
            // New already gives the first line, so a row is inserted only from the second one on.
            if (i > 0)
                editor->btnInsertRowClick();
            const int row = int(i);
            ASSERT_TRUE(ChooseAccount(*editor, row, lines[i].first));
            const double amount = lines[i].second;
            // The sign picks the column and the amount is typed without it: {sales, -100} puts 100
            // into colCredit.
            ASSERT_TRUE(editor->cxEntries->SetCellText(
                row, EditorColumn(amount > 0 ? "colDebit" : "colCredit"), QString::number(std::abs(amount))));
        }
    }
    int Save(TDateTime date, const QString& document, double amount)
    {
        Enter(date, document, {{bank, amount}, {sales, -amount}});
        editor->btnSaveClick();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in
        // a function that returns int.
        EXPECT_FALSE(editor->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        return editor->edtID->text().toInt();
    }

    // A sheet's cells by reference ("A2"), shared strings resolved, read as a spreadsheet program
    // reads the .xlsx: a zip of XML parts.
    static QMap<QString, QString> SheetCells(const QString& path)
    {
        TZipReader zip(path);
        QStringList strings;
        if (zip.IndexOf(QStringLiteral("xl/sharedStrings.xml")) >= 0) {
            QXmlStreamReader xml(zip.ExtractToMemory(QStringLiteral("xl/sharedStrings.xml")));
            // readNextStartElement() also returns false on a closing tag, so it is atEnd() that
            // decides when the loop is over.
            while (xml.readNextStartElement() || !xml.atEnd())
                if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                    strings << xml.readElementText();
                else
                    xml.readNext();
        }
        QMap<QString, QString> cells;
        QXmlStreamReader xml(zip.ExtractToMemory(QStringLiteral("xl/worksheets/sheet1.xml")));
        // A cell's reference and type stand on its "c" element and the value in a child read
        // later, so both are carried over from one pass to the next.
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
                // For a shared string the value is an index: with t="s" and a value of 0 the cell
                // gets strings[0]. An index outside the list gives an empty string, and a cell
                // without a value gets no entry.
                cells[ref] = shared ? strings.value(value.toInt()) : value;
            }
        }
        return cells;
    }

    // Both stay null when SetUp returns early; resetting a null pointer in TearDown does nothing.
    std::unique_ptr<TfrmJournalEntry> editor;
    std::unique_ptr<TfrmJournalEntryOpen> list;
};
