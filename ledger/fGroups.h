#pragma once
// TfrmGroups, the list of one kind of groups (customers, vendors or items). The main window creates
// one window per kind and names it ("frmGroupsCustomers", "frmGroupsVendors", "frmGroupsItems");
// the window takes its kind from that name when it is shown, so windows of different kinds work
// side by side. The dialog TfrmEditGroups writes the rows; a group that items or partners use is
// not deleted, an unused one goes without a question.

#include "app/frames/fRegisterBase.h"

class TTable;
struct TGroupKind;

class TfrmGroups : public TfrmRegisterBase {
    Q_OBJECT
public:
    TfrmGroups(QWidget* owner, const QString& windowName);
    ~TfrmGroups() override;

    TTable* tblGroups;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    // A double click on a cell: Edit while Edit is enabled.
    void ViewCellDblClick();
    // Reads the rows again; Edit, Delete and Excel are enabled exactly when there are rows.
    void RefreshIt();

    // The kind taken from the window's name when shown (null before, or for an unknown name).
    const TGroupKind* Kind() const { return FKind; }
    // The focused group's id (0 when none).
    int FocusedGroupId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void RunDialog(int groupId);
    const TGroupKind* FKind = nullptr;
};
