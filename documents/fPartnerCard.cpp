/*
 * Builds the controls the partner cards share and runs their behaviour. AddHeadAndAddressPage
 * creates Pages, so it has to run before AddAccountsPage, which adds its tab there;
 * FillPartnerLookups then fills the boxes. A number field is judged by NumberRefused when it is
 * left and once more before saving, so both moments give the same message. Keyboard moves go
 * through eventFilter, MoveOnFrom and FocusOnItsPage, which turn to a field's page before focusing
 * it. The link buttons and double-clicks end in Open or OpenCreditInfo.
 */
#include "documents/fPartnerCard.h"

#include "app/fWindowRoutines.h"
#include "app/uBankNumbers.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "documents/sales/uCustomers.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uHttp.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uTypedNumber.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

// The statics keep the page for the rest of the run. An empty address or a failed request leaves
// fetched false, so the next call tries again; after an Ok answer the result is final, even when
// CreditInfoTemplateOfAnswer made an empty template of it.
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
    // Get returns its result directly, so the caller waits for it: these limits bound that wait to
    // 10 seconds for connecting and 20 seconds in all.
    settings.ConnectTimeoutMs = 10000;
    settings.TotalTimeoutMs = 20000;
    THttpClient client(settings);
    const THttpResult answer = client.Get(address);
    if (!answer.Ok)
        return {}; // tried again on the next click
    fetched = true;
    pageTemplate = CreditInfoTemplateOfAnswer(answer.Body);
    return pageTemplate;
}

TPartnerCard::TPartnerCard(QWidget* owner, const QString& name, const char* section)
    : TRegisterCard(owner, name, section)
{
    // A function rather than a text, so that building the card fetches nothing; the request waits
    // until OpenCreditInfo calls it.
    SearchTemplate = [] { return CreditInfoPageTemplate(); };
}

TPartnerCard::~TPartnerCard() = default;

// Creates the editor straight into the caller's member. With a null label no row is added and the
// caller has to place the editor itself, as is done for edtAddress2 and edtState with an empty
// caption; an editor left unplaced stays a direct child of the card, which PageOf then reports as
// -1.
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

// Unlike AddLine this has no branch for a null label: a row is added in each case.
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

void TPartnerCard::AddHeadAndAddressPage(QVBoxLayout* top, QFormLayout* head)
{
    const auto withButton = [this](QFormLayout* form, QLineEdit*& e, const char* name, const char* label,
                                   QPushButton*& button, const char* buttonName,
                                   std::function<void()> click) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        button = new QPushButton(QStringLiteral("…"), this);
        button->setObjectName(QLatin1String(buttonName));
        // Tab goes from the field to the next field: a stop on the button would swallow what is typed.
        button->setFocusPolicy(Qt::NoFocus);
        // The click handler is moved into the connection, which keeps it for as long as button and
        // card both live.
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
    // eventFilter answers double-clicks on these four. It has no branch for edtHomepage, whose
    // link opens through btnWeb.
    for (QLineEdit* linked : {edtName, edtPhone, edtPhone2, edtEmail})
        linked->installEventFilter(this);
}

// Adds to Pages, so AddHeadAndAddressPage must have run. Each label pointer that is not null
// receives the label of its row, which lets the card reach that label later.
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

    connect(edtAa, &QLineEdit::editingFinished, this, [this] { edtAaExit(); });
    connect(edtFine, &QLineEdit::editingFinished, this, [this] { edtFineValidate(); });
    connect(edtCreditLimit, &QLineEdit::editingFinished, this, [this] { edtCreditLimitValidate(); });
    // textEdited comes from the user's typing and not from setText, so loading a value does not
    // trigger this. The test looks at the last character: typing "e" after "12" empties the whole
    // field.
    for (QLineEdit* number : {edtDeadline, edtFine, edtCreditLimit})
        connect(number, &QLineEdit::textEdited, this, [number](const QString& text) {
            if (text.endsWith(QLatin1Char('e')))
                number->clear(); // no exponents
        });
    return a;
}

// The boxes have to be filled before StorePartnerFields reads them: currentData() of a box without
// a selection is an invalid QVariant, and the partner would get a null id for country, account,
// currency or group.
bool TPartnerCard::FillPartnerLookups(int groupType)
{
    if (!Data || !Data->database)
        return false;
    FillChoice(lstCountry,
               QStringLiteral("SELECT Autoinc, Value1 FROM COMBO WHERE Type = 'country' ORDER BY Value1"), {},
               QVariant());
    FillAccounts(lstAccount, QVariant());
    FillAccounts(lstPrepayment, QVariant());
    FillCurrencies(lstCurrency, QVariant());
    FillChoice(lstGroup, QStringLiteral("SELECT ID, CODE FROM GROUPS WHERE TYPEID = ? ORDER BY CODE"),
               {groupType}, QVariant());
    return true;
}

// An empty field is not marked, since a partner need not have a bank account; surrounding blanks
// are ignored, as StorePartnerFields trims them too.
bool TPartnerCard::BankAccountMarked() const
{
    const QString text = edtAa->text().trimmed();
    return !text.isEmpty() && !IsValidIban(text);
}

// Editors are created as children of the card and become descendants of a page when that page's
// form layout takes them in, which is what isAncestorOf relies on. The head fields therefore give
// -1, and so does edtCreditLimit, which no form receives.
int TPartnerCard::PageOf(const QWidget* widget) const
{
    for (int i = 0; widget && i < Pages->count(); ++i)
        if (Pages->widget(i)->isAncestorOf(widget))
            return i;
    return -1;
}

QWidget* TPartnerCard::PreviousField(QWidget* from) const
{
    // For a widget that is not in FOrder indexOf gives -1, the loop starts at -2 and the answer is
    // null. isHidden is asked instead of isVisible because fields on a tab page that is not
    // current are invisible without being hidden.
    for (qsizetype at = FOrder.indexOf(from) - 1; at >= 0; --at)
        if (!FOrder[at]->isHidden() && FOrder[at]->isEnabled())
            return FOrder[at];
    return nullptr;
}

void TPartnerCard::FocusOnItsPage(QWidget* field)
{
    // The page is turned first because Qt gives the focus at once only to a visible widget; on a
    // page in the background the field would get it later.
    if (const int page = PageOf(field); page >= 0)
        Pages->setCurrentIndex(page);
    field->setFocus(Qt::TabFocusReason);
}

void TPartnerCard::MoveOnFrom(QWidget* from)
{
    if (QWidget* next = NextField(from))
        FocusOnItsPage(next);
}

bool TPartnerCard::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click on the name, a phone or the e-mail does what the button beside it does (the
    // e-mail only when there is an address); the editor's own selection does not follow.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == edtName) {
            OpenCreditInfo();
            return true;
        }
        if (watched == edtPhone || watched == edtPhone2) {
            OpenPhone(watched == edtPhone2);
            return true;
        }
        if (watched == edtEmail) {
            if (!edtEmail->text().trimmed().isEmpty())
                OpenEmail();
            return true;
        }
    }
    auto* field = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && field && FOrder.contains(field)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with the Shift modifier is
        // taken as a step back as well.
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if ((key->key() == Qt::Key_Tab || back) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QWidget* to = back ? PreviousField(field) : NextField(field);
            // Head fields and buttons outside the tabs have page -1. From the contact (-1) to the
            // first address line (0) the pages differ and the move is made here; from code to name
            // (-1 and -1) or within page 0 the event goes on to the base class.
            if (to && PageOf(to) != PageOf(field)) {
                FocusOnItsPage(to);
                return true;
            }
        }
    }
    return TRegisterCard::eventFilter(watched, event);
}

void TPartnerCard::CheckBankAccount()
{
    // An empty style sheet gives the editor its normal look back. LoadPartnerFields sets the text
    // without calling this, so after loading the mark fits the text only once this has run.
    edtAa->setStyleSheet(BankAccountMarked() ? QStringLiteral("QLineEdit { color: red; font-weight: bold; }")
                                             : QString());
}

void TPartnerCard::edtAaExit()
{
    edtAa->setText(edtAa->text().trimmed());
    CheckBankAccount();
}

namespace {
const char* const CreditLimitCaption = "Credit Limit:";
const char* const InterestCaption = "Interests %:";
} // namespace

bool TPartnerCard::NumberRefused(QLineEdit* edit, const char* caption)
{
    const QString text = edit->text();
    const TTypedNumber reading = ReadTypedNumber(text);
    if (reading.IsNumber() || reading.Kind == TTypedNumberKind::Empty)
        return false;
    ShowInMessageWindow(TypedNumberRefusal(reading, text, T(QLatin1String(caption)),
                                           [this](const QString& phrase) { return T(phrase); }));
    return true;
}

void TPartnerCard::NumberLeft(QLineEdit* edit, const char* caption)
{
    // Refused text is reported and never cleared, because the second test is skipped then. For the
    // rest a null amount means an empty field, where clearing changes nothing, or a number
    // AmountOfText does not accept.
    if (!NumberRefused(edit, caption) && AmountOfText(edit->text()).isNull())
        edit->clear();
}

void TPartnerCard::edtFineValidate()
{
    NumberLeft(edtFine, InterestCaption);
}

void TPartnerCard::edtCreditLimitValidate()
{
    NumberLeft(edtCreditLimit, CreditLimitCaption);
}

bool TPartnerCard::PartnerNumbersRefused()
{
    // The credit limit comes first, so when both texts are bad its message is the one shown and
    // the loop ends there.
    for (const auto& [edit, caption] :
         {std::pair{edtCreditLimit, CreditLimitCaption}, std::pair{edtFine, InterestCaption}})
        if (NumberRefused(edit, caption)) {
            // A hidden field cannot take the focus. AddAccountsPage hides the credit limit, so
            // while it stays hidden its refusal is the message alone.
            if (!edit->isHidden())
                FocusOnItsPage(edit);
            return true;
        }
    return false;
}

// An empty link is dropped without a message. Others are opened with the schemes of
// CustomerLinkSchemes, and a failure to open is shown to the user.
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
    Open(PhoneLink((second ? edtPhone2 : edtPhone)->text(),
                   Localization ? Localization->LanguageFile : QString()));
}

void TPartnerCard::OpenCreditInfo()
{
    // An unset SearchTemplate is tested first because calling an empty std::function throws; an
    // empty template is passed on instead, and an empty page ends the search quietly.
    const QString page = CreditInfoPage(SearchTemplate ? SearchTemplate() : QString(), edtName->text());
    if (page.isEmpty())
        return;
    try {
        OpenWithDesktop(page, {QStringLiteral("http"), QStringLiteral("https")});
    } catch (const Exception& e) {
        LogProblem(e); // the page is a convenience: nothing is shown
    }
}
