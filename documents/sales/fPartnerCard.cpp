/*
 * Builds the shared parts of a partner's card and handles what the user does there: pages,
 * lookups, bank account marking, save and cancel, and links to mail, web, phone and credit
 * information. The head and address page has to be added before the accounts page, because it
 * creates the tab widget both use. The lookups are filled before stored ids are selected in them,
 * since filling clears a box. A save is handed in as a function, and its result stays in SavedId
 * and Saved for whoever opened the card. Two free functions stand beside the card: one checks the
 * right to change the register, the other fetches the credit page template.
 */
#include "documents/sales/fPartnerCard.h"

#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uBankNumbers.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRights.h"
#include "documents/sales/uCustomers.h"
#include "ledger/fEditDivisions.h"
#include "ledger/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uHttp.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Returns false, after telling the user, only when the named right is denied. Without a login
// window there is no user to check and changes are allowed; the section only selects the
// translation of the message.
bool MayChangePartners(const char* right, const char* section)
{
    if (!frmUserLogin || !RightDenied(frmUserLogin->UserValue(QLatin1String(right))))
        return true;
    ShowInMessageWindow(
        TranslatedText(QStringLiteral("You have no rights to change this register"), QLatin1String(section)));
    return false;
}

// Gives the template of the credit information page, fetched once and then kept for the rest of
// the program's run. An empty result means no address is configured, the request failed, or the
// answer held no template.
QString CreditInfoPageTemplate()
{
    static bool fetched = false;
    static QString pageTemplate;
    if (fetched)
        return pageTemplate;
    const QString address = CreditInfoFetchAddress(SystemText(QStringLiteral("URL_CREDITINFO_MAIN")),
                                                   SystemText(QStringLiteral("CREDITINFO_FILENAME")));
    if (address.isEmpty())
        return {};
    THttpSettings settings;
    // The click that needs the template waits for the answer, so the limits bound that wait: 10
    // seconds to connect, 20 in total.
    settings.ConnectTimeoutMs = 10000;
    settings.TotalTimeoutMs = 20000;
    THttpClient client(settings);
    const THttpResult answer = client.Get(address);
    if (!answer.Ok)
        return {}; // tried again on the next click
    // A separate flag, not the text, records the fetch, so an answer that yields an empty template
    // is kept too and not requested again.
    fetched = true;
    pageTemplate = CreditInfoTemplateOfAnswer(answer.Body);
    return pageTemplate;
}

TPartnerCard::TPartnerCard(QWidget* owner, const QString& name, const char* section)
    : TForm(owner, name), FSection(section)
{
    // Only stored here and called by OpenCreditInfo, so opening a card causes no request. Another
    // function can be put in its place.
    SearchTemplate = [] { return CreditInfoPageTemplate(); };
}

TPartnerCard::~TPartnerCard() = default;

QString TPartnerCard::T(const QString& text) const
{
    return TranslatedText(text, QLatin1String(FSection));
}

// Creates the edit, stores it in the given member and adds it to the form under its label. Without
// a label the edit gets no row and labelOut stays untouched: the caller must place it, as with
// edtAddress2, or hide it, as with edtCreditLimit.
QLineEdit* TPartnerCard::AddLine(QFormLayout* form, QLineEdit*& e, const char* name, const char* label,
                                 QLabel** labelOut)
{
    e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    if (label) {
        auto* l = new QLabel(T(QLatin1String(label)), this);
        form->addRow(l, e);
        if (labelOut)
            *labelOut = l;
    }
    return e;
}

// Works as AddLine does, but the label is required and the row is always added.
QComboBox* TPartnerCard::AddBox(QFormLayout* form, QComboBox*& b, const char* name, const char* label,
                                QLabel** labelOut)
{
    b = new QComboBox(this);
    b->setObjectName(QLatin1String(name));
    auto* l = new QLabel(T(QLatin1String(label)), this);
    form->addRow(l, b);
    if (labelOut)
        *labelOut = l;
    return b;
}

// Builds the fields above the tabs, then creates Pages with its first tab. AddAccountsPage depends
// on Pages, so this has to run first.
void TPartnerCard::AddHeadAndAddressPage(QVBoxLayout* top, QFormLayout* head)
{
    // Makes an edit with a small button behind it in one form row. The edit and button pointers
    // are set before any click can arrive, so the handlers may read the members directly.
    const auto withButton = [this](QFormLayout* form, QLineEdit*& e, const char* name, const char* label,
                                   QPushButton*& button, const char* buttonName,
                                   std::function<void()> click) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        button = new QPushButton(QStringLiteral("…"), this);
        button->setObjectName(QLatin1String(buttonName));
        connect(button, &QPushButton::clicked, this, std::move(click));
        auto* row = new QHBoxLayout;
        row->addWidget(e);
        row->addWidget(button);
        form->addRow(new QLabel(T(QLatin1String(label)), this), row);
    };
    AddLine(head, edtCode, "edtCode", "Code:");
    withButton(head, edtName, "edtName", "Name:", btnCreditInfo, "btnCreditInfo",
               [this] { OpenCreditInfo(); });
    edtName->setToolTip(
        T(QStringLiteral("Click here to see additional information in web for this company")));
    AddLine(head, edtContact, "edtContact", "Contact:");

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    top->addWidget(Pages);
    auto* general = new QWidget(this);
    auto* g = new QFormLayout(general);
    Pages->addTab(general, T(QStringLiteral("General Info")));
    AddLine(g, edtAddress1, "edtAddress1", "Address:");
    AddLine(g, edtAddress2, "edtAddress2", nullptr);
    // Placed by hand with an empty label, so it reads as a continuation of the address line above;
    // edtState follows the ZIP in the same way.
    g->addRow(QString(), edtAddress2);
    AddLine(g, edtCity, "edtCity", "City:");
    AddLine(g, edtZip, "edtZip", "ZIP / State:");
    AddLine(g, edtState, "edtState", nullptr);
    g->addRow(QString(), edtState);
    AddBox(g, lstCountry, "lstCountry", "Country:");
    withButton(g, edtPhone, "edtPhone", "Phone:", btnPhone, "btnPhone", [this] { OpenPhone(false); });
    withButton(g, edtPhone2, "edtPhone2", "Phone 2:", btnPhone2, "btnPhone2", [this] { OpenPhone(true); });
    AddLine(g, edtFax, "edtFax", "Fax:");
    withButton(g, edtEmail, "edtEmail", "E-mail:", btnEmail, "btnEmail", [this] { OpenEmail(); });
    withButton(g, edtHomepage, "edtHomepage", "Web Site:", btnWeb, "btnWeb", [this] { OpenWebSite(); });
}

// Adds the second tab and returns its form, so that a card can append rows of its own. The label
// pointers are handed out for callers that change the wording or visibility later; a null one is
// skipped.
QFormLayout* TPartnerCard::AddAccountsPage(const char* accountLabel, const char* groupLabel,
                                           QLabel** deadlineLabel, QLabel** groupLabelOut,
                                           QLabel** businessNoLabel, QLabel** vatRegLabel)
{
    auto* additional = new QWidget(this);
    auto* a = new QFormLayout(additional);
    Pages->addTab(additional, T(QStringLiteral("Additional Info")));
    AddBox(a, lstAccount, "lstAccount", accountLabel);
    AddBox(a, lstPrepayment, "lstPrepayment", "Prepayment Account:");
    AddLine(a, edtCreditLimit, "edtCreditLimit", nullptr)->hide(); // carried, not offered
    AddLine(a, edtDeadline, "edtDeadline", "Payment Term In Days:", deadlineLabel);
    AddLine(a, edtFine, "edtFine", "Interests %:");
    AddBox(a, lstCurrency, "lstCurrency", "Currency:");
    AddBox(a, lstGroup, "lstGroup", groupLabel, groupLabelOut);
    AddLine(a, edtBusinessNo, "edtBusinessNo", "Business ID:", businessNoLabel);
    AddLine(a, edtVatReg, "edtVatReg", "Tax ID:", vatRegLabel);
    AddLine(a, edtAa, "edtAa", "Bank Account:");

    // The checks run when the user leaves the field or presses Enter, not on each key, so a
    // half-typed account number is not marked.
    connect(edtAa, &QLineEdit::editingFinished, this, [this] { edtAaExit(); });
    connect(edtFine, &QLineEdit::editingFinished, this, [this] { edtFineValidate(); });
    // A number text that could end in an exponent is dropped at once: typing "12e" empties the
    // whole field. The signal comes only from the user's typing, so the clear does not call this
    // handler again.
    for (QLineEdit* number : {edtDeadline, edtFine, edtCreditLimit})
        connect(number, &QLineEdit::textEdited, this, [number](const QString& text) {
            if (text.endsWith(QLatin1Char('e')))
                number->clear(); // no exponents
        });
    return a;
}

void TPartnerCard::AddButtonRow(QVBoxLayout* top, std::function<void()> help)
{
    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), help);
    top->addLayout(buttons);
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    // Escape follows the state of the Cancel button, so a card that disables the button cannot be
    // left by the key either.
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] {
        if (btnCancel->isEnabled())
            btnCancelClick();
    });
    // Moved only at this last use; the Help button above was given the same handler.
    AddHelpKey(this, std::move(help));
}

// Refills a box from a query whose first column is the id and whose second is the text; a third is
// added after two spaces. A row (7, "1010", "Cash") shows "1010  Cash" and carries 7. The empty
// entry always comes first, and SelectId relies on it at index 0.
void TPartnerCard::FillChoice(QComboBox* b, const QString& sql, const QVariantList& values)
{
    b->clear();
    b->addItem(QString(), QVariant());
    for (const QVariantList& r : Data->database->ExecuteRows(sql, values))
        b->addItem(r.size() > 2 ? r[1].toString() + QStringLiteral("  ") + r[2].toString() : r[1].toString(),
                   r[0].toInt());
}

// Returns false and leaves the boxes as they are when there is no database. Any selection made
// earlier is lost on filling, so ids are selected afterwards. The group type limits lstGroup to
// the groups of one kind.
bool TPartnerCard::FillPartnerLookups(int groupType)
{
    if (!Data || !Data->database)
        return false;
    FillChoice(lstCountry,
               QStringLiteral("SELECT Autoinc, Value1 FROM COMBO WHERE Type = 'country' ORDER BY Value1"));
    // Detail accounts only, never the empty account or the current period's profit.
    const QString accounts = QStringLiteral(
        "SELECT ID, CODE, NAME FROM ACCOUNTS WHERE ID <> 1 AND ISPARENT = 0 AND ID <> ? ORDER BY CODE");
    FillChoice(lstAccount, accounts, {Data->CurrentProfitAccountId});
    FillChoice(lstPrepayment, accounts, {Data->CurrentProfitAccountId});
    FillChoice(lstCurrency, QStringLiteral("SELECT ID, CODE, NAME FROM CURRENCIES ORDER BY CODE"));
    FillChoice(lstGroup, QStringLiteral("SELECT ID, CODE FROM GROUPS WHERE TYPEID = ? ORDER BY CODE"),
               {groupType});
    return true;
}

// Selects the entry that carries the id; a null id selects the empty entry. The box must have been
// filled before.
void TPartnerCard::SelectId(QComboBox* b, const QVariant& id)
{
    if (id.isNull()) {
        b->setCurrentIndex(0);
        return;
    }
    int index = b->findData(id.toInt());
    // An id the query left out, such as an account that has since become a parent, gets an entry
    // of its own showing the number: 42 appears as "42". Without it the box would show no choice
    // and the stored id could be lost on saving.
    if (index < 0) {
        b->addItem(QString::number(id.toInt()), id.toInt());
        index = b->count() - 1;
    }
    b->setCurrentIndex(index);
}

// True for a filled-in account that is not a valid IBAN. An empty field is not marked, and
// surrounding spaces do not count.
bool TPartnerCard::BankAccountMarked() const
{
    const QString text = edtAa->text().trimmed();
    return !text.isEmpty() && !IsValidIban(text);
}

// Sets or removes the red marking to suit the present text; an empty style sheet brings back the
// normal look. It has to be called again whenever the field is filled by code.
void TPartnerCard::CheckBankAccount()
{
    edtAa->setStyleSheet(BankAccountMarked() ? QStringLiteral("QLineEdit { color: red; font-weight: bold; }")
                                             : QString());
}

void TPartnerCard::edtAaExit()
{
    // Written back trimmed, so the field holds the text that is checked. Setting it by code does
    // not raise editingFinished again.
    edtAa->setText(edtAa->text().trimmed());
    CheckBankAccount();
}

void TPartnerCard::edtFineValidate()
{
    // Text that gives no amount is removed without a message, so the field is left either empty or
    // readable as a number.
    if (AmountOfText(edtFine->text()).isNull())
        edtFine->clear();
}

// Runs the card's save function, which returns the id of the stored partner or throws. On an error
// the card stays open and Saved is not set; on success both results are stored before the dialog
// closes, so they are ready when its caller goes on.
void TPartnerCard::FinishSave(const std::function<int()>& save, std::initializer_list<const char*> expected)
{
    try {
        SavedId = save();
    } catch (const Exception& e) {
        // What was typed stays for another try.
        bool known = false;
        // Compared with the untranslated message, so the match does not depend on the program's
        // language. Expected messages are only shown, while others are logged as well.
        for (const char* text : expected)
            known = known || e.Message() == QLatin1String(text);
        if (!known)
            LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TPartnerCard::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

// Opens a link built from a field of the card. An empty link is ignored, and an error is shown
// instead of leaving the click handler.
void TPartnerCard::Open(const QString& link)
{
    if (link.isEmpty())
        return;
    try {
        OpenWithDesktop(link, CustomerLinkSchemes);
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
    }
}

void TPartnerCard::OpenEmail()
{
    Open(MailLink(edtEmail->text()));
}

void TPartnerCard::OpenWebSite()
{
    Open(WebSiteLink(edtHomepage->text()));
}

void TPartnerCard::OpenPhone(bool second)
{
    // The link builder also gets the language file's name, empty when no localization is loaded.
    Open(PhoneLink((second ? edtPhone2 : edtPhone)->text(),
                   Localization ? Localization->LanguageFile : QString()));
}

// Combines the template with the name typed in the card, saved or not. With no page to open, the
// click does nothing.
void TPartnerCard::OpenCreditInfo()
{
    const QString page = CreditInfoPage(SearchTemplate ? SearchTemplate() : QString(), edtName->text());
    if (page.isEmpty())
        return;
    try {
        // Web pages only: unlike the card's other links, this one does not go by
        // CustomerLinkSchemes.
        OpenWithDesktop(page, {QStringLiteral("http"), QStringLiteral("https")});
    } catch (const Exception& e) {
        LogProblem(e); // the page is a convenience: nothing is shown
    }
}
