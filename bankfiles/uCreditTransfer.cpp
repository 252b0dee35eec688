/*
 * Turns ticked payment orders into an ISO 20022 credit transfer file (pain.001) and, as a separate
 * step, saves that file while marking the orders sent. PrepareCreditTransfer checks the orders and
 * the paying bank, gathers payee data and descriptions into a TCreditTransfer and passes it to one
 * of two writers; Finland has its own, on an older message version. Only a run whose outcome is
 * Ready holds file bytes. SaveCreditTransfer then compares the orders with the database once more,
 * since they may have changed in between, and lets the file and the marks succeed or fail
 * together. Amounts are summed, compared and written as whole cents.
 */
#include "bankfiles/uCreditTransfer.h"

#include "app/uBankNumbers.h"
#include "app/uLocalization.h"
#include "app/uMainRoutines.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/xml/uXmlDocument.h"

#include <QFile>
#include <QSaveFile>
#include <QRegularExpression>

namespace {

// Without a translate function the text comes back as it stands, so callers may leave the function
// empty.
QString CreditTransferTr(const std::function<QString(const QString&)>& translate, const char* text)
{
    return translate ? translate(QLatin1String(text)) : QLatin1String(text);
}

// An amount as the file writes it: two decimals, "." between, a leading "-" when negative.
QString CreditTransferAmount(qint64 cents)
{
    // The sign is taken off first and written on its own, because whole / 100 loses it for amounts
    // under one unit: -5 cents gives whole 5, then "-", "0" and the padded "05", so "-0.05".
    const qint64 whole = (cents < 0 ? -cents : cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

// Removes white space everywhere, not just at the ends, and raises the case: "fi21 1234 5600 0007
// 85" becomes "FI2112345600000785". The BIC pattern and the "FI" and length tests below count on
// this form.
QString CreditTransferCompact(const QString& text)
{
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("\\s")));
    return out.toUpper();
}

// Only the day goes into the file; a time of day in the value is dropped.
QString CreditTransferDay(TDateTime date)
{
    return DateToQDate(date).toString(QStringLiteral("yyyy-MM-dd"));
}

// Tests the shape alone, not whether such a bank exists: 8 or 11 characters, upper case only.
// Callers raise the case beforehand, as a lower-case BIC fails here.
bool CreditTransferBicValid(const QString& bic)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?$"));
    return pattern.match(bic).hasMatch();
}

// The parts of a payment information block both versions share, up to the debtor.
void CreditTransferBlockStart(TXmlNode pmtInf, int n, const TCreditTransferOrder& order)
{
    // The number is padded to three digits, so the first block is "PMTID001". Both writers count
    // from 1 within one file, which keeps the ids distinct there.
    pmtInf.AddChild(QStringLiteral("PmtInfId"), QStringLiteral("PMTID%1").arg(n, 3, 10, QLatin1Char('0')));
    pmtInf.AddChild(QStringLiteral("PmtMtd"), QStringLiteral("TRF"));
    pmtInf.AddChild(QStringLiteral("PmtTpInf"))
        .AddChild(QStringLiteral("SvcLvl"))
        .AddChild(QStringLiteral("Cd"), QStringLiteral("SEPA"));
    // The execution date belongs to the block and not to the transaction. As each order gets a
    // block of its own, orders with different dates can share one file.
    pmtInf.AddChild(QStringLiteral("ReqdExctnDt"), CreditTransferDay(order.Date));
}

// Has to be called straight after the debtor is written: the schema fixes the order of elements,
// and children appear in the order they are added.
void CreditTransferAccounts(TXmlNode pmtInf, const TCreditTransfer& t)
{
    TXmlNode account = pmtInf.AddChild(QStringLiteral("DbtrAcct"));
    account.AddChild(QStringLiteral("Id")).AddChild(QStringLiteral("IBAN"), t.AccountNr);
    account.AddChild(QStringLiteral("Ccy"), t.AccountCurrency);
    pmtInf.AddChild(QStringLiteral("DbtrAgt"))
        .AddChild(QStringLiteral("FinInstnId"))
        .AddChild(QStringLiteral("BIC"), t.Bic);
}

// Writes the part of a transaction that is alike in both versions and returns the node, so that
// each writer can append its own elements after the amount in its schema's order.
TXmlNode CreditTransferTransaction(TXmlNode pmtInf, const TCreditTransferOrder& order)
{
    TXmlNode tx = pmtInf.AddChild(QStringLiteral("CdtTrfTxInf"));
    TXmlNode id = tx.AddChild(QStringLiteral("PmtId"));
    id.AddChild(QStringLiteral("InstrId"), QString::number(order.DocNo));
    id.AddChild(QStringLiteral("EndToEndId"), QString::number(order.DocNo));
    // The amount passes through MoneyCents just as the control sum does, so the two agree to the
    // cent.
    tx.AddChild(QStringLiteral("Amt"))
        .AddChild(QStringLiteral("InstdAmt"), CreditTransferAmount(MoneyCents(order.Summa)))
        .SetAttribute(QStringLiteral("Ccy"), order.CurrencyCode);
    return tx;
}

QByteArray CreditTransferBytes(const TXmlDocument& doc)
{
    return doc.SaveToBuffer(TXmlLayout::Compact);
}

} // namespace

// Derives the BIC from the account number itself. The result is empty for an IBAN of another
// country, one of the wrong length, or a bank code the table does not have.
QString FinnishBicOfIban(const QString& iban)
{
    const QString compact = CreditTransferCompact(iban);
    // A Finnish IBAN has 18 characters: "FI", two check digits and 14 digits of account number.
    if (!compact.startsWith(QLatin1String("FI")) || compact.size() != 18)
        return {};
    // The Finnish banks' codes (the first digits of the account number), the longest code first.
    struct TFinnishBank {
        const char* Code;
        const char* Bic;
    };
    // The first match wins, so the order of the rows matters: an account starting "405" must meet
    // that row before the row "4", which would also match and give another bank. A new code goes
    // above every shorter code that begins it.
    static const TFinnishBank banks[] = {
        {"405", "HELSFIHH"}, {"497", "HELSFIHH"}, {"713", "CITIFIHX"}, {"715", "ITELFIHH"},
        {"717", "BIGKFIH1"}, {"799", "HOLVFIHH"}, {"31", "HANDFIHH"},  {"33", "ESSEFIHX"},
        {"34", "DABAFIHX"},  {"36", "SBANFIHH"},  {"37", "DNBAFIHX"},  {"38", "SWEDFIHH"},
        {"39", "SBANFIHH"},  {"47", "POPFFI22"},  {"1", "NDEAFIHH"},   {"2", "NDEAFIHH"},
        {"4", "ITELFIHH"},   {"5", "OKOYFIHH"},   {"6", "AABAFI22"},   {"8", "DABAFIHH"},
    };
    // Skips "FI" and the check digits. For "FI2112345600000785" this leaves "12345600000785",
    // which matches no longer code and is found by the row "1".
    const QString account = compact.mid(4);
    for (const TFinnishBank& bank : banks)
        if (account.startsWith(QLatin1String(bank.Code)))
            return QLatin1String(bank.Bic);
    return {};
}

// Prefers a BIC written in the vendor's free bank text and falls back on the Finnish table. An
// empty result means that neither source gave one; PrepareCreditTransfer then refuses the order.
QString PayeeBic(const QString& iban, const QString& vendorBankAccounts)
{
    // An IBAN opens with its country's two letters, which a BIC repeats at its fifth and sixth.
    const QString country = CreditTransferCompact(iban).left(2);
    // Ordinary words can have the shape of a BIC: "ACCOUNTS" passes the pattern, but its fifth and
    // sixth letters are "UN", so the country test rejects it for an IBAN starting "FI". With
    // several fitting words the first is taken.
    for (const QString& word : vendorBankAccounts.toUpper().split(
             QRegularExpression(QStringLiteral("[\\s,;:/()]+")), Qt::SkipEmptyParts))
        if ((word.size() == 8 || word.size() == 11) && CreditTransferBicValid(word) &&
            word.mid(4, 2) == country)
            return word;
    return FinnishBicOfIban(iban);
}

// Returns 0 when the order passes, 1 for a bad reference, 2 for a bad own account and 3 for a bad
// payee account. The first fault found decides, and PrepareCreditTransfer maps these numbers to
// its messages, so both must change together.
int CheckOrder(const QString& referenceNr, const QString& ownAccountNr, const QString& payeeAccountNr)
{
    // A reference is optional, so an empty one passes.
    if (!referenceNr.isEmpty()) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{2,35}$"));
        // The last digit is the check digit: it is cut off, computed anew from the rest and the
        // whole compared. The pattern asks for at least two digits so that something remains to
        // compute from; a space anywhere fails it.
        if (!digits.match(referenceNr).hasMatch() ||
            AddReferenceCheckDigit(referenceNr.left(referenceNr.size() - 1)) != referenceNr)
            return 1;
    }
    const auto iban = [](const QString& text) {
        try {
            return IsValidIban(text);
        } catch (const Exception&) {
            // A number that cannot even be read is no IBAN: the step's fault, told to the user.
            return false;
        }
    };
    if (!iban(CreditTransferCompact(ownAccountNr)))
        return 2;
    if (!iban(CreditTransferCompact(payeeAccountNr)))
        return 3;
    return 0;
}

// Fifteen digits of time down to the millisecond, then the random number's last three digits
// padded to four: 1234 gives "0234". The id is thus 19 characters long, and the random part tells
// apart messages made in the same millisecond.
QString MakeMessageId(const QDateTime& now, int random)
{
    return now.toString(QStringLiteral("yyMMddHHmmsszzz")) +
           QStringLiteral("%1").arg(random % 1000, 4, 10, QLatin1Char('0'));
}

// Returns the name without the folder. The folder is used only to look for files already there,
// and nothing is created.
QString MakeFileName(const QString& companyName, const QString& paymentWord, const QDate& today,
                     const QString& folder, const QString& extension)
{
    QString company = CleanFileName(companyName);
    company.remove(QLatin1Char(' '));
    // The company's part is cut to 25 characters after its spaces are gone, so "My Firm" counts as
    // "MyFirm" and the first space in the name stands before the payment word.
    const QString stem = company.left(25) + QLatin1Char(' ') + paymentWord + QLatin1Char(' ') +
                         today.toString(QStringLiteral("yyMMdd")) + QLatin1Char('-');
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Tries -1, -2 and so on until no such file exists, so a second file on the same day does not
    // take the name of the first.
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n) + QLatin1Char('.') + extension;
        if (!QFile::exists(dir + name))
            return name;
    }
}

QString RemoveAmpersands(const QString& text)
{
    QString out = text;
    return out.remove(QLatin1Char('&'));
}

// Builds one text out of the order's lines by stripping from each what would repeat. With
// InvoiceNo as "Invoice no.", the lines "Invoice no. 12 (1.02.2024)" and "Invoice no. 15" become
// the Invoices word followed by " 12, 15".
QString BuildDescription(const QStringList& lineDescriptions, const TDescriptionWords& words)
{
    if (lineDescriptions.isEmpty())
        return {};
    QString text = lineDescriptions.size() == 1 ? words.Invoice : words.Invoices;
    bool first = true;
    for (const QString& description : lineDescriptions) {
        QString d = description;
        // The extra 1 drops the separator after the prefix. At most one prefix is removed from a
        // line, and an empty word is skipped because every text starts with it.
        if (!words.InvoiceNo.isEmpty() && d.startsWith(words.InvoiceNo))
            d = d.mid(words.InvoiceNo.size() + 1);
        else if (!words.BillNo.isEmpty() && d.startsWith(words.BillNo))
            d = d.mid(words.BillNo.size() + 1);
        // A date "d.mm.yyyy" or "dd.mm.yyyy" in parentheses at the end.
        const auto at = [&d](int fromEnd) {
            // Counts from the end, 1 being the last character. A text too short gives a null
            // character, which equals none of those tested below.
            return d.size() >= fromEnd ? d.at(d.size() - fromEnd) : QChar();
        };
        // In " (1.02.2024)" the dots are 9th and 6th from the end, the bracket 11th and the space
        // 12th, so 12 characters go. A two-digit day moves the bracket and space one further, and
        // 13 go.
        if (d.endsWith(QLatin1Char(')')) && at(9) == QLatin1Char('.') && at(6) == QLatin1Char('.')) {
            if (at(12) == QLatin1Char(' ') && at(11) == QLatin1Char('('))
                d.chop(12);
            else if (at(13) == QLatin1Char(' ') && at(12) == QLatin1Char('('))
                d.chop(13);
        }
        text += (first ? QStringLiteral(" ") : QStringLiteral(", ")) + d;
        first = false;
    }
    return text;
}

QString JoinAddressLine(const QString& address1, const QString& address2, const QString& city)
{
    QString line = address1;
    if (!address1.isEmpty() && !address2.isEmpty())
        line += QStringLiteral(", ");
    line += address2;
    if (!address2.isEmpty() && !city.isEmpty())
        line += QStringLiteral(", ");
    return line + city;
}

// Writes version 001.001.03, with one PmtInf block for each order. The payee's BIC is not written
// here, which is why PrepareCreditTransfer looks it up for Finland alone. Elements must be added
// in the schema's order.
QByteArray CreateFileEE(const TCreditTransfer& t)
{
    TXmlDocument doc;
    TXmlNode root = doc.CreateRoot(QStringLiteral("Document"));
    root.SetAttribute(QStringLiteral("xmlns"),
                      QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.03"));
    root.SetAttribute(QStringLiteral("xmlns:xsi"), QLatin1String(XmlSchemaInstanceNamespace));
    TXmlNode initiation = root.AddChild(QStringLiteral("CstmrCdtTrfInitn"));
    const QString company = t.CompanyName.left(140);
    // Summed in whole cents, so CtrlSum equals the sum of the InstdAmt values exactly, however
    // many orders there are.
    qint64 cents = 0;
    for (const TCreditTransferOrder& o : t.Orders)
        cents += MoneyCents(o.Summa);
    TXmlNode header = initiation.AddChild(QStringLiteral("GrpHdr"));
    header.AddChild(QStringLiteral("MsgId"), t.MessageId);
    header.AddChild(QStringLiteral("CreDtTm"), t.Created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    header.AddChild(QStringLiteral("NbOfTxs"), QString::number(t.Orders.size()));
    header.AddChild(QStringLiteral("CtrlSum"), CreditTransferAmount(cents));
    header.AddChild(QStringLiteral("InitgPty")).AddChild(QStringLiteral("Nm"), company);
    int n = 0;
    for (const TCreditTransferOrder& o : t.Orders) {
        TXmlNode pmtInf = initiation.AddChild(QStringLiteral("PmtInf"));
        CreditTransferBlockStart(pmtInf, ++n, o);
        TXmlNode debtor = pmtInf.AddChild(QStringLiteral("Dbtr"));
        debtor.AddChild(QStringLiteral("Nm"), company);
        TXmlNode address = debtor.AddChild(QStringLiteral("PstlAdr"));
        address.AddChild(QStringLiteral("Ctry"), t.Country);
        // An address line holds 1 to 70 characters: an empty one is left out.
        if (!t.CompanyAddress.isEmpty())
            address.AddChild(QStringLiteral("AdrLine"), t.CompanyAddress.left(70));
        CreditTransferAccounts(pmtInf, t);
        TXmlNode tx = CreditTransferTransaction(pmtInf, o);
        TXmlNode creditor = tx.AddChild(QStringLiteral("Cdtr"));
        creditor.AddChild(QStringLiteral("Nm"), o.PayeeName.left(140));
        // The address element is created only when it will have a child, either the country or the
        // line.
        if (!o.PayeeCountry.isEmpty() || !o.PayeeAddress.isEmpty()) {
            TXmlNode payeeAddress = creditor.AddChild(QStringLiteral("PstlAdr"));
            if (!o.PayeeCountry.isEmpty())
                payeeAddress.AddChild(QStringLiteral("Ctry"), o.PayeeCountry);
            if (!o.PayeeAddress.isEmpty())
                payeeAddress.AddChild(QStringLiteral("AdrLine"), o.PayeeAddress.left(70));
        }
        tx.AddChild(QStringLiteral("CdtrAcct"))
            .AddChild(QStringLiteral("Id"))
            .AddChild(QStringLiteral("IBAN"), o.AccountNr);
        TXmlNode remittance = tx.AddChild(QStringLiteral("RmtInf"));
        // Text and reference are independent here: an order with both gets both, unlike in the
        // Finnish file.
        if (!o.Description.isEmpty())
            remittance.AddChild(QStringLiteral("Ustrd"), o.Description);
        if (!o.ReferenceNr.isEmpty())
            remittance.AddChild(QStringLiteral("Strd"))
                .AddChild(QStringLiteral("CdtrRefInf"))
                .AddChild(QStringLiteral("Ref"), o.ReferenceNr);
    }
    return CreditTransferBytes(doc);
}

// Writes the older version 001.001.02, whose message element is named after the version itself.
// Against CreateFileEE it has no control sum and no addresses, cuts names at 70 characters rather
// than 140, and needs each payee's BIC.
QByteArray CreateFileFI(const TCreditTransfer& t)
{
    TXmlDocument doc;
    TXmlNode root = doc.CreateRoot(QStringLiteral("Document"));
    root.SetAttribute(QStringLiteral("xsi:schemaLocation"),
                      QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.02 pain.001.001.02.xsd"));
    root.SetAttribute(QStringLiteral("xmlns:xsi"), QLatin1String(XmlSchemaInstanceNamespace));
    root.SetAttribute(QStringLiteral("xmlns"),
                      QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.001.001.02"));
    TXmlNode initiation = root.AddChild(QStringLiteral("pain.001.001.02"));
    const QString company = t.CompanyName.left(70);
    TXmlNode header = initiation.AddChild(QStringLiteral("GrpHdr"));
    header.AddChild(QStringLiteral("MsgId"), t.MessageId);
    header.AddChild(QStringLiteral("CreDtTm"), t.Created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    header.AddChild(QStringLiteral("BtchBookg"), QStringLiteral("true"));
    header.AddChild(QStringLiteral("NbOfTxs"), QString::number(t.Orders.size()));
    header.AddChild(QStringLiteral("Grpg"), QStringLiteral("MIXD"));
    TXmlNode party = header.AddChild(QStringLiteral("InitgPty"));
    party.AddChild(QStringLiteral("Nm"), company);
    // The registry number is optional; without it the identification is left out here and in every
    // debtor below.
    if (!t.CompanyRegNr.isEmpty()) {
        TXmlNode org = party.AddChild(QStringLiteral("Id")).AddChild(QStringLiteral("OrgId"));
        org.AddChild(QStringLiteral("BkPtyId"), t.CompanyRegNr);
        org.AddChild(QStringLiteral("PrtryId")).AddChild(QStringLiteral("Id"), t.CompanyRegNr);
    }
    int n = 0;
    for (const TCreditTransferOrder& o : t.Orders) {
        TXmlNode pmtInf = initiation.AddChild(QStringLiteral("PmtInf"));
        CreditTransferBlockStart(pmtInf, ++n, o);
        TXmlNode debtor = pmtInf.AddChild(QStringLiteral("Dbtr"));
        debtor.AddChild(QStringLiteral("Nm"), company);
        if (!t.CompanyRegNr.isEmpty())
            debtor.AddChild(QStringLiteral("Id"))
                .AddChild(QStringLiteral("OrgId"))
                .AddChild(QStringLiteral("BkPtyId"), t.CompanyRegNr);
        CreditTransferAccounts(pmtInf, t);
        TXmlNode tx = CreditTransferTransaction(pmtInf, o);
        tx.AddChild(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
        tx.AddChild(QStringLiteral("CdtrAgt"))
            .AddChild(QStringLiteral("FinInstnId"))
            .AddChild(QStringLiteral("BIC"), o.PayeeBic);
        tx.AddChild(QStringLiteral("Cdtr")).AddChild(QStringLiteral("Nm"), o.PayeeName.left(70));
        tx.AddChild(QStringLiteral("CdtrAcct"))
            .AddChild(QStringLiteral("Id"))
            .AddChild(QStringLiteral("IBAN"), o.AccountNr);
        TXmlNode remittance = tx.AddChild(QStringLiteral("RmtInf"));
        // One or the other: an order with a reference carries only that, and its description is
        // written only when there is none.
        if (!o.ReferenceNr.isEmpty()) {
            TXmlNode ref = remittance.AddChild(QStringLiteral("Strd")).AddChild(QStringLiteral("CdtrRefInf"));
            ref.AddChild(QStringLiteral("CdtrRefTp")).AddChild(QStringLiteral("Cd"), QStringLiteral("SCOR"));
            ref.AddChild(QStringLiteral("CdtrRef"), o.ReferenceNr);
        } else if (!o.Description.isEmpty()) {
            remittance.AddChild(QStringLiteral("Ustrd"), o.Description);
        }
    }
    return CreditTransferBytes(doc);
}

// Stops at the first problem and returns a run that says why, with the order's id where one order
// is to blame. No order is marked here; that is left to SaveCreditTransfer. A refused or cancelled
// run may hold a partly filled Transfer but no file, so the caller must look at Outcome first.
TCreditTransferRun PrepareCreditTransfer(TDatabase& db, const TCreditTransferRequest& request)
{
    const auto tr = [&](const char* text) { return CreditTransferTr(request.Translate, text); };
    TCreditTransferRun run;
    // Returns a copy of the run as filled so far. Order id 0 means that the fault is not tied to
    // one order.
    const auto refuse = [&](const QString& message, int orderId = 0) {
        run.Outcome = TCreditTransferOutcome::Refused;
        run.Message = message;
        run.OrderId = orderId;
        return run;
    };
    qint64 total = 0;
    for (const TPaymentOrderListRow& o : request.Ticked)
        total += MoneyCents(o.Summa);
    // Catches an empty selection as well as amounts that cancel out: 10.00 and -10.00 are refused
    // here, before the negative one is looked at.
    if (total == 0)
        return refuse(tr(CreditTransferText::ZeroTotal));

    const auto bank =
        db.ExecuteRows(QStringLiteral("select BANKACCOUNTNR, BIC_SWIFT, CURRENCYID from BANK where ID = ?"),
                       {request.BankId});
    if (bank.empty())
        return refuse(tr(CreditTransferText::Failed));
    TCreditTransfer& t = run.Transfer;
    // Kept as stored for the messages, where the user should recognise it; the file gets the
    // compact form.
    const QString bankAccountNr = bank[0][0].toString().trimmed();
    t.AccountNr = CreditTransferCompact(bankAccountNr);
    t.Bic = CreditTransferCompact(bank[0][1].toString());
    if (t.Bic.isEmpty())
        return refuse(tr(CreditTransferText::NoBic).replace(QLatin1String("%s"), bankAccountNr) + QChar(13) +
                      tr(CreditTransferText::EnterBic));
    if (!CreditTransferBicValid(t.Bic))
        return refuse(tr(CreditTransferText::BadBic).replace(QLatin1String("%s"), bankAccountNr) + QChar(13) +
                      tr(CreditTransferText::EnterBic));

    // An id without a currency row gives an empty code, which the callers below treat as a
    // refusal.
    const auto currencyCode = [&db](const QVariant& id) {
        return db.ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"), {id})
            .toString()
            .trimmed()
            .toUpper();
    };
    const auto because = [&](const char* reason) {
        return tr(CreditTransferText::Because) + QLatin1Char(' ') + tr(reason);
    };
    // All orders are checked before any payee is read, so a bad number in the last order is
    // reported ahead of a missing vendor in the first.
    for (const TPaymentOrderListRow& o : request.Ticked) {
        switch (CheckOrder(o.ReferenceNr, bankAccountNr, o.AccountNr)) {
        case 1:
            return refuse(because(CreditTransferText::BadReference), o.Id);
        case 2:
            return refuse(because(CreditTransferText::BadOwnAccount), o.Id);
        case 3:
            return refuse(because(CreditTransferText::BadPayeeAccount), o.Id);
        default:
            break;
        }
        // Needs a test for each order, since the total above can be positive with a negative order
        // among the rest.
        if (MoneyCents(o.Summa) < 0)
            return refuse(because(CreditTransferText::NegativeAmount), o.Id);
    }
    struct TPayee {
        QString Name, Address1, Address2, City, BankAccounts;
        int CountryId = 0;
    };
    // Runs parallel to request.Ticked: each order adds exactly one payee or the function returns.
    // The loops below pair them by index, so skipping an order here would put one vendor's name on
    // another's payment.
    std::vector<TPayee> payees;
    for (const TPaymentOrderListRow& o : request.Ticked) {
        const auto rows = db.ExecuteRows(
            QStringLiteral(
                "select Company, Address1, Address2, City, Country_id, Bank1, Bank2 from CONTACTS where "
                "AutoInc = ?"),
            {o.PartnerId});
        if (rows.empty())
            return refuse(tr(CreditTransferText::NoVendor));
        // Both bank fields are joined with a space because PayeeBic splits its text into words. A
        // null country reads as 0, which below means no country.
        payees.push_back(
            {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(), rows[0][3].toString(),
             rows[0][5].toString() + QLatin1Char(' ') + rows[0][6].toString(), int(rows[0][4].toDouble())});
    }
    // The name is tested as it will be written, without ampersands: a name of just "&" would leave
    // the payee's name empty.
    for (std::size_t n = 0; n < payees.size(); ++n)
        if (RemoveAmpersands(payees[n].Name).trimmed().isEmpty())
            return refuse(because(CreditTransferText::NoPayeeName), request.Ticked[n].Id);
    t.AccountCurrency = currencyCode(bank[0][2]);
    t.CompanyName = RemoveAmpersands(GetUserSetting(db, QStringLiteral("company-name"))).trimmed();
    if (t.CompanyName.isEmpty())
        return refuse(tr(CreditTransferText::NoCompanyName));
    if (t.AccountCurrency.isEmpty())
        return refuse(tr(CreditTransferText::Failed));

    t.Country = request.Country;
    t.Created = request.Now;
    // Time and random number both come from the request, so the same request gives the same
    // message id.
    t.MessageId = MakeMessageId(request.Now, request.Random);
    t.CompanyAddress = JoinAddressLine(GetUserSetting(db, QStringLiteral("company-address")),
                                       GetUserSetting(db, QStringLiteral("company-address2")),
                                       GetUserSetting(db, QStringLiteral("company-city")));
    t.CompanyRegNr = GetUserSetting(db, QStringLiteral("company-regnr")).trimmed();
    TDescriptionWords words;
    words.Invoice = tr(CreditTransferText::Invoice);
    words.Invoices = tr(CreditTransferText::Invoices);
    // These two are translated by another function than the words above, because BuildDescription
    // compares them with the start of stored line descriptions: they must be in the language those
    // were written in.
    words.InvoiceNo = CreditTransferTr(request.TranslatePayment, CreditTransferText::InvoiceNo);
    words.BillNo = CreditTransferTr(request.TranslatePayment, CreditTransferText::BillNo);
    for (std::size_t n = 0; n < request.Ticked.size(); ++n) {
        const TPaymentOrderListRow& row = request.Ticked[n];
        TCreditTransferOrder o;
        o.Id = row.Id;
        o.Date = row.Date;
        o.DocNo = row.DocNo;
        o.Summa = RoundMoney(row.Summa);
        o.CurrencyCode = currencyCode(row.CurrencyId);
        if (o.CurrencyCode.isEmpty())
            return refuse(because(CreditTransferText::NoCurrency), row.Id);
        o.ReferenceNr = row.ReferenceNr;
        o.AccountNr = CreditTransferCompact(row.AccountNr);
        o.PayeeName = RemoveAmpersands(payees[n].Name).trimmed();
        o.PayeeAddress = JoinAddressLine(payees[n].Address1, payees[n].Address2, payees[n].City).trimmed();
        // Without a country the code stays empty, and the writer then leaves the element out.
        if (payees[n].CountryId != 0)
            o.PayeeCountry =
                GetCountryInfo(db, payees[n].CountryId, request.Country).Code.trimmed().toUpper();
        QStringList lines;
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select DESCRIPTION from BPAYMENTDETAILS where PAYMENTID = ? order by ID"),
                 {row.Id}))
            lines << r[0].toString();
        o.Description = BuildDescription(lines, words);
        // Only the Finnish layout has a place for the payee's BIC, so only there does its lack
        // stop the run.
        if (request.Country == QLatin1String("FI")) {
            o.PayeeBic = PayeeBic(o.AccountNr, payees[n].BankAccounts);
            // The message names the payee and the payment; an order without a description is named
            // by the word for payment and its document number.
            if (o.PayeeBic.isEmpty())
                return refuse(because(CreditTransferText::NoPayeeBic)
                                  .arg(o.PayeeName, o.Description.isEmpty()
                                                        ? tr(CreditTransferText::Payment) + QLatin1Char(' ') +
                                                              QString::number(o.DocNo)
                                                        : o.Description),
                              row.Id);
        }
        if (o.Description.size() > CreditTransferDescriptionLimit) {
            QString shortened = o.Description;
            // Shorten may rewrite the text in place. If there is no such function, or it returns
            // false, the whole run is cancelled, including the orders already prepared.
            if (!request.Shorten || !request.Shorten(row.Id, shortened)) {
                run.Outcome = TCreditTransferOutcome::Cancelled;
                return run;
            }
            // The dialog lets nothing longer through; a caller that does is cut to what the file takes.
            o.Description = shortened.trimmed().left(CreditTransferDescriptionLimit);
        }
        // t refers to run.Transfer, so the orders land in the run that is returned.
        t.Orders.push_back(o);
    }
    // Every country other than "FI" gets the 001.001.03 file.
    run.File = request.Country == QLatin1String("FI") ? CreateFileFI(t) : CreateFileEE(t);
    run.Outcome = TCreditTransferOutcome::Ready;
    return run;
}

// Returns an empty text on success and a message when an order has changed since the file was
// prepared; in that case neither file nor marks are written. Failures to write or commit are
// thrown. The rows in written must be those the run was made from, or the comparison proves
// nothing about the file.
QString SaveCreditTransfer(TDatabase& db, const TCreditTransferRun& run,
                           const std::vector<TPaymentOrderListRow>& written, const QString& path,
                           const std::function<QString(const QString&)>& translate)
{
    TTransaction unit(db);
    // Claimed before the rows are read, so that what the loop compares is still true when the
    // update and the commit follow.
    db.ClaimWrites(QStringLiteral("BPAYMENTS"));
    // Under the claim: every order still as the file holds it.
    for (const TPaymentOrderListRow& o : written) {
        const TPaymentOrderListRow now = ReadPaymentOrderRow(db, o.Id);
        // Id 0 means the order is gone. Amounts are compared in cents and dates as whole days, so
        // a difference in the last bits of a double or in the time of day does not count as a
        // change.
        if (now.Id == 0 || now.BankId != o.BankId || MoneyCents(now.Summa) != MoneyCents(o.Summa) ||
            now.AccountNr != o.AccountNr || now.ReferenceNr != o.ReferenceNr ||
            now.PartnerId != o.PartnerId || now.CurrencyId != o.CurrencyId || int(now.Date) != int(o.Date) ||
            now.DocNo != o.DocNo)
            return CreditTransferTr(translate, CreditTransferText::Changed).arg(o.DocNo);
    }
    // The marks come before the file: if an update throws, no file has been written yet.
    for (const TPaymentOrderListRow& o : written)
        db.Execute(QStringLiteral("update BPAYMENTS set SENT = ?, DOPAY = '-' where ID = ?"), {true, o.Id});
    // The file last: saved whole or not at all (written beside and renamed over), and the marks commit
    // with it.
    QSaveFile file(path);
    // A short write counts as a failure too. The exception leaves before unit.Commit, so the marks
    // are not committed, and QSaveFile discards its temporary file when it is destroyed without a
    // commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(run.File) != run.File.size() || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    try {
        unit.Commit();
    } catch (...) {
        // The orders stay unsent, so the file that says otherwise goes.
        QFile::remove(path);
        // The original exception goes on to the caller, who would otherwise take the empty return
        // for success.
        throw;
    }
    return {};
}
