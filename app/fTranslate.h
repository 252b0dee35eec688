#pragma once
// TfrmTranslate: the translator's editor of the language table. The grid shows every row's
// section and English original read-only and lets the translation be edited; rows are neither
// added nor removed here (the program adds the texts it meets). Find walks the translations.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class TDBGrid;
class TDataSource;
class TTable;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmTranslate : public TForm {
    Q_OBJECT
public:
    // Opens its own view of the data module's language table (opening that table if needed).
    explicit TfrmTranslate(QWidget* owner = nullptr);
    ~TfrmTranslate() override;

    // One translator window per owner: brings the open one to the front in normal state, or
    // creates and shows it.
    static TfrmTranslate* ShowTranslator(TForm* owner);

    TTable* tblTranslate;
    TDataSource* srcTranslate;
    TDBGrid* grdTranslate;
    QLabel* lblFind;
    QLineEdit* edtFind;
    QPushButton* btnFind;
    QPushButton* btnClose;

    // Walks forward from the row after the current one (from the first row after the walk last
    // reached the end) to the next translation that contains the search text, case ignored.
    void btnFindClick();
    void btnCloseClick();
    void edtFindChange();
    // Whether the next search starts at the first row.
    bool SearchFromTop() const { return FSearchFromTop; }

protected:
    void FormCreate() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    bool FSearchFromTop = true;
};
