// The report window frame as every report window has it, over a company: its period's dates show
// whole when the window is made as narrow as it goes.

#include "app/frames/fReportWindow.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBControls.h"
#include "tests/support/tTextRoom.h"
#include "tests/support/uCompanyFixture.h"

#include <QFontMetrics>
#include <QLayout>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

const TReportWindowInfo ReportFrameProbeInfo{"TfrmReportFrameProbe", "Probe",     "Probe", "", 1,
                                             "GENERAL-PERIOD",       "probe.ini", "",      "P"};

// A report window with the frame's controls only.
class TReportFrameProbe : public TfrmReportWindow {
public:
    explicit TReportFrameProbe(TDatabase& db) : TfrmReportWindow(nullptr, ReportFrameProbeInfo, db, {})
    {
        CreateForm();
    }

protected:
    void BuildData() override {}
    TppReport& Report() override { return FReport; }

private:
    TppReport FReport;
};

class ReportWindowFrameTest : public ::testing::Test {
protected:
    void SetUp() override { SetClockForTests(EncodeDate(2014, 12, 28) + EncodeTime(12, 0, 0, 0)); }
    void TearDown() override { ResetClockForTests(); }
};

TEST_F(ReportWindowFrameTest, ThePeriodsDatesShowWholeInTheNarrowestWindow)
{
    TTempCompany company;
    TReportFrameProbe window(company.Db());
    window.Show();
    window.resize(1, window.height());
    window.layout()->activate();
    for (TDBDateEdit* date : {window.datFrom, window.datTo}) {
        SCOPED_TRACE(date->objectName().toStdString());
        const QLineEdit& text = *date->Editor();
        ASSERT_FALSE(text.text().isEmpty());
        EXPECT_GE(LineEditTextRoom(text), QFontMetrics(text.font()).horizontalAdvance(text.text()));
    }
}

} // namespace
