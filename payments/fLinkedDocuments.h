#pragma once
// TfrmTest ("frmTest"), the linked-documents pop-up: one window for the whole run that lists the
// documents linked to the one the user looks at (the caller fills it) and opens the chosen one in its
// own editor after checking the user's rights and that the editor is free. Not modal.

#include "documents/fDocumentLinks.h"
#include "ledger/uTaxObligations.h"
#include "payments/uLinkedDocuments.h"
#include "platform/ui/uForm.h"

#include <QPoint>
#include <functional>
#include <vector>

class QLabel;
class QTableWidget;
class QToolButton;

class TfrmTest : public TForm {
    Q_OBJECT
public:
    explicit TfrmTest(QWidget* owner = nullptr);
    ~TfrmTest() override;

    // The word of the window that filled the pop-up ("Bills", "Bank", "GeneralLedger", ...).
    QString Origin;
    // Where the user clicked: the window's bottom-right corner goes there.
    QPoint AnchorPoint;

    QTableWidget* grid;
    QLabel* footer;
    QToolButton* btnOpen;
    QToolButton* btnHelp;

    // What a caller hands over: the rows replace the earlier ones; one row with OpenAtOnce opens its
    // document without showing the window.
    void Fill(const TLinkedDocumentsRequest& request);
    // Opens the document of the current row.
    void Open();
    const std::vector<TLinkedDocument>& Rows() const { return FRows; }
    int CurrentRow() const;
    double FooterSum() const;
    // Moves the window so that its bottom-right corner lies on AnchorPoint.
    void PlaceAtAnchor();

    // Asks the navigation question; true on "OK" (replaceable for tests).
    std::function<bool(const QString& text)> AskNavigate;
    // Opens a payment order (subsystem 13); unset, the BANKCOM row says the window is not there.
    std::function<void(int paymentOrderId)> OpenPaymentOrder;

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString T(const char* text) const;
    void Say(const QString& text);
    void Carry(const TLinkedOpenDecision& decision, const TLinkedDocument& row);
    std::vector<TLinkedDocument> FRows;
};

extern TfrmTest* frmTest;

// The program's ShowLinkedDocuments: fills the one pop-up (made on first use when the start did not).
void ShowLinkedDocumentsPopUp(const TLinkedDocumentsRequest& request);

// The documents' LinkedDocumentsCloser: closes the pop-up when the window whose word is callerKind
// filled it last.
void CloseLinkedDocumentsPopUp(const QString& callerKind);
