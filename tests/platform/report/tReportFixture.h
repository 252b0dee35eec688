#pragma once
// Ledger-like memory tables and helpers for the report tests: a line table grouped by region and
// account, a list of accounts with their lines as details, and pdftotext for reading PDFs back.

#include "platform/db/uMemTable.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportEngine.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uModalHub.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A line of the test tables.
struct TLine {
    const char* Region;
    const char* Account;
    const char* Memo;
    double Amount;
};

class TReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TModalHub::Reset();
        TModalHub::SetQueued(true);
        TModalHub::SetUnansweredHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        SetClockForTests(EncodeDate(2026, 3, 31) + EncodeTime(10, 15, 0, 0));
        SetCountryFormatSettings(QStringLiteral("UK")); // decimal point in the expected texts
        ASSERT_TRUE(FTemp.isValid());
    }
    void TearDown() override
    {
        EXPECT_EQ(TModalHub::PendingAnswers(), 0) << "queued answers were not used";
        TModalHub::SetUnansweredHandler({});
        TModalHub::Reset();
        ResetClockForTests();
        SetCountryFormatSettings(QStringLiteral("EE"));
    }
    QString TempPath(const QString& name) const { return QDir(FTemp.path()).filePath(name); }

    // LINES(ID, REGION, ACCOUNT, MEMO, AMOUNT, DOCDATE), in the order given.
    std::unique_ptr<TMemTable> MakeLines(const QString& name, const std::vector<TLine>& lines)
    {
        auto t = std::make_unique<TMemTable>(name);
        t->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
        t->AddFieldDef(QStringLiteral("REGION"), ftString, 20);
        t->AddFieldDef(QStringLiteral("ACCOUNT"), ftString, 10);
        t->AddFieldDef(QStringLiteral("MEMO"), ftString, 60);
        t->AddFieldDef(QStringLiteral("AMOUNT"), ftFloat);
        t->AddFieldDef(QStringLiteral("DOCDATE"), ftDate);
        t->CreateTable(true);
        t->Open();
        int day = 1;
        for (const auto& l : lines) {
            t->Append();
            t->FieldByName(QStringLiteral("REGION"))->SetAsString(QString::fromUtf8(l.Region));
            t->FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QString::fromUtf8(l.Account));
            t->FieldByName(QStringLiteral("MEMO"))->SetAsString(QString::fromUtf8(l.Memo));
            t->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(l.Amount);
            t->FieldByName(QStringLiteral("DOCDATE"))->SetAsDateTime(EncodeDate(2026, 3, 1 + (day++ % 28)));
            t->Post();
        }
        t->First();
        return t;
    }

    // The text of each page of a PDF, by pdftotext -layout.
    static QStringList PdfPages(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    // All texts of the pages, page by page.
    static std::vector<QStringList> Texts(const TppPageList& pages)
    {
        std::vector<QStringList> result;
        for (const auto& p : pages)
            result.push_back(p.Texts());
        return result;
    }

    QTemporaryDir FTemp;
};
