#pragma once
// TfrmEditPeriods, "Financial Year Detail": the card of one financial year. The years window sets
// its state before each showing and reads the result after it; the card checks the dates
// (ledger/uFinancialYears.h: order, length, the latest archived year, and a shortened first or last
// year past its transactions) and writes nothing. An archived year is shown read-only with the link
// to its archive transaction(s); a year not archived offers "Start Archiving".

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBDateEdit;
class TfrmEditPeriods;

// The archiving of old years, run by "Start Archiving". Empty until that work is built: the
// button then says that it is not available.
using TYearArchiveRunner = std::function<void(TfrmEditPeriods&)>;
TYearArchiveRunner& YearArchiveRunner();

class TfrmEditPeriods : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditPeriods(QWidget* owner = nullptr);
    ~TfrmEditPeriods() override;

    // Set by the years window.
    bool NewYear = true;
    int PeriodId = 0;
    TDateTime StoredStart = 0;  // the year's START when it is the earliest year, else 0
    TDateTime StoredFinish = 0; // the year's FINISH when it is the latest year, else 0
    TDateTime ArchivedMinStart = 0, ArchivedMinFinish = 0;
    TDateTime ArchivedMaxStart = 0, ArchivedMaxFinish = 0;
    // Asks the years window before archiving: 0 when its years were valid (and are written), 1 when not.
    std::function<int()> ListWindow;
    // Results.
    bool Accepted = false;
    bool ArchivingStarted = false;
    QString StepCode;

    QLineEdit* edtCode;
    TDBDateEdit* datStart;
    TDBDateEdit* datFinish;
    QLabel* lblArchive;
    QLabel* lblTransaction;
    QPushButton* btnArchive;
    QCheckBox* chkActive;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void btnOKClick();
    void btnCancelClick();
    void lblTransactionClick();
    void btnArchiveClick();
    void OnDateValueChanged();
    QString T(const QString& text) const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void Refuse(const QString& text);
    void FocusFirstField();
    QString FTransaction;
    int FTransactionId = 0;
};
