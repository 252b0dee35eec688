#pragma once
// TfrmChooseReport ("Valikuaken"): a new custom invoice layout made from an existing one. The
// template is copied to <company folder>/<name>.rtm and opened in the layout designer with "Save and
// Close" in place of the file menu.

#include "mailing/uInvoiceSettings.h"
#include "platform/ui/uForm.h"

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmChooseReport : public TForm {
    Q_OBJECT
public:
    explicit TfrmChooseReport(QWidget* owner = nullptr);

    QComboBox* cbInvoiceForm;
    QLineEdit* edtName;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // Set by the caller: the layouts, the company folder, and how a standard layout's file is found.
    std::vector<TInvoiceLayoutItem> Items;
    QString CompanyFolder;
    std::function<QString(int standardId)> StandardLayoutPath;
    // Opens the new file in the designer; unset: the invoice layout designer of the main window.
    std::function<void(const QString& path)> OpenDesigner;

    // Results.
    bool Created = false;
    QString FilePath;

    void SetItems(const std::vector<TInvoiceLayoutItem>& items);
    void btnOKClick();
    void btnCancelClick();
};

// Loads a layout file into a fresh invoice printout and shows the designer over it (saveAndClose: the
// chooser's "Save and Close" menu). A failure is told with failureText.
void EditInvoiceLayout(const QString& path, bool saveAndClose, const QString& failureText);
