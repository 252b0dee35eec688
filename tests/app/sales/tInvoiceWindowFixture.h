#pragma once
// The invoice window tests' company, on both engines: the day fixed at 15.09.2014, VAT charged, the
// company's name and registry code, and Mari logged in. Each test adds its rows and makes the window.

#include "app/fUserLogin.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tests/app/tEngineSession.h"

#include <memory>

class InvoiceWindowFixture : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(EncodeDate(2014, 9, 15) + 0.5);
        TDatabase& db = Db();
        SetUserSetting(db, QStringLiteral("vat_tax_bound"), QStringLiteral("2"));
        SetUserSetting(db, QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Kala AS"));
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    }
    void TearDown() override
    {
        if (window && window->Editing())
            window->btnCancelClick();
        window.reset();
        login.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmInvoice> window;
};
