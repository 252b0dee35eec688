#pragma once
// An installation with the built company templates and "sets.ini" in its program folder (which is
// also its private folder), a data module, the company chooser and the entry editor; modal questions
// answered from the queue and the clock fixed.

#include "app/fAddEdit.h"
#include "app/fDialog.h"
#include "app/fLogin.h"
#include "app/uData.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "tMainFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <memory>

class LoginTest : public TInstallationTest {
protected:
    void SetUp() override
    {
        TInstallationTest::SetUp();
        SetCountryFormatSettings(QStringLiteral("EE"));
        SetClockForTests(EncodeDate(2014, 12, 24) + EncodeTime(9, 5, 7, 0));
        const QDir bin(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
        for (const QString& name :
             bin.entryList({QStringLiteral("template_*.zip"), QStringLiteral("sets.ini")}))
            ASSERT_TRUE(QFile::copy(bin.filePath(name), ProgramDir() + name));
        QDir().mkpath(ProgramDir() + QStringLiteral("data"));
        data = InstallationDataModule();
        data->PrivateFolder = ProgramDir();
        addEdit = std::make_unique<TfrmAddEdit>();
        dialog = std::make_unique<TfrmDialog>();
    }
    void TearDown() override
    {
        login.reset();
        addEdit.reset();
        dialog.reset();
        if (data)
            data->SetSessionActive(false);
        data.reset();
        ResetClockForTests();
        TInstallationTest::TearDown();
    }
    void MakeLogin() { login = std::make_unique<TfrmLogin>(); }
    QString DataDir() const { return ProgramDir() + QStringLiteral("data/"); }
    // Answers the entry editor: types the name, picks the type and presses "Save".
    static TModalAnswer AddCompanyAnswer(const QString& name, int type = 0)
    {
        return TModalAnswer::Do([name, type](TForm& form) {
            auto& editor = static_cast<TfrmAddEdit&>(form);
            editor.edtName->setText(name);
            editor.cmbType->setCurrentIndex(type);
            editor.btnOkClick();
            return int(mrNone);
        });
    }

    std::unique_ptr<TData> data;
    std::unique_ptr<TfrmAddEdit> addEdit;
    std::unique_ptr<TfrmDialog> dialog;
    std::unique_ptr<TfrmLogin> login;
};
