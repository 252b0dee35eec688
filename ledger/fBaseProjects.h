#pragma once
// TfrmBaseProjects and TfrmBaseExpenses, the project and cost-centre registers: one window class
// whose kind follows its window name ("frmBaseExpenses", case ignored, is the cost-centre register).
// Adding and changing go through TfrmEditBaseProjects; the rules and writes are the books'
// (ledger/uProjectsRegister.h, ledger/uDeleteRecords.h).

#include "app/frames/fRegisterBase.h"
#include "ledger/uProjectsRegister.h"

class TfrmBaseProjects : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmBaseProjects(QWidget* owner = nullptr,
                              const QString& name = QStringLiteral("frmBaseProjects"));
    ~TfrmBaseProjects() override;

    TTable* tblRows; // PROJECTS or EXPENSES

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    TDimensionKind Kind() const { return FKind; }
    int FocusedId() const;

protected:
    void FormCreate() override;

private:
    TDimensionKind FKind;
    // The project window only: Edit, Delete and Excel are enabled exactly when there are rows.
    void SetButtons();
    void RunDialog(const TDimensionValues& values);
    class TTable* SharedTable() const;
};

class TfrmBaseExpenses : public TfrmBaseProjects {
    Q_OBJECT
public:
    explicit TfrmBaseExpenses(QWidget* owner = nullptr);
};
