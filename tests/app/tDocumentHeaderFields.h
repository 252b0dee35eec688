#pragma once
// The fixture of the document windows' header-field tests, on both engines: a logged-in user, the
// day fixed at 15.09.2014, the Estonian rules (the euro the base currency), the company's own country, a
// department "H", a project "P1", a till account and the company's USD; the window opened as the program
// opens it, Save clicked, and the document opened again in a window of its own, edited and saved without a
// change. Each test names the header as its window shows it (Shown) and as its table stores it (Stored).

#include "app/fUserLogin.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tHeaderKeys.h"

#include <QApplication>
#include <QToolButton>
#include <memory>
#include <string>

template <class TWindow> class DocumentHeaderFieldsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(EncodeDate(2014, 9, 15) + 0.5);
        UseEstonianRules();
        TDatabase& db = Db();
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        // The company's currencies come with it.
        usd = db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
        ASSERT_GT(usd, 0);
        till = Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                     "VALUES ('1010', 'Till', 0, 0, 0)"));
        harbour = Insert(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('H', 'Harbour')"));
        pier = Insert(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P1', 'Pier')"));
        country = Insert(
            QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Eesti', 'EE')"));
        SetUserSetting(db, QStringLiteral("company-country_id"), QString::number(country));
    }
    void TearDown() override
    {
        if (window && window->Editing())
            window->btnCancelClick();
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        login.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    // The window as the program opens it.
    void Open()
    {
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        window = std::make_unique<TWindow>();
        window->Show();
        QApplication::setActiveWindow(window.get());
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // The payment type "Card" of the till in USD, of the kind the document offers.
    int AddCard(int cashType)
    {
        return Insert(QStringLiteral("INSERT INTO CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) "
                                     "VALUES ('Card', ?, ?, ?, 1)"),
                      {till, usd, cashType});
    }
    void ClickSave()
    {
        QTest::mouseClick(window->btnSave, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    std::string Messages() const { return messages.join(QLatin1Char('|')).toStdString(); }
    virtual std::string Shown() = 0;
    virtual std::string Stored() = 0;
    // The saved document opened again in a window of its own shows `expected`; edited and saved
    // without a change it stores the same row.
    void ExpectKeptWhenOpenedAndSavedAgain(const std::string& expected)
    {
        const std::string stored = Stored();
        const int id = window->CurrentId();
        Open();
        ASSERT_TRUE(window->LocateDocument(id));
        window->ShowDocument();
        EXPECT_EQ(Shown(), expected);
        window->btnEditClick();
        ASSERT_TRUE(window->Editing()) << Messages();
        EXPECT_EQ(Shown(), expected);
        ClickSave();
        ASSERT_FALSE(window->Editing()) << Messages();
        EXPECT_EQ(Stored(), stored);
        EXPECT_EQ(Shown(), expected);
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TWindow> window;
    int usd = 0, till = 0, harbour = 0, pier = 0, country = 0;
};
