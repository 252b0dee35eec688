#include "app/uBankNumbers.h"

#include "platform/rtl/uExceptions.h"

namespace {

const QString Alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The 7-3-1 check digit of a digit text; -1 when a character is not a digit.
int CheckDigit731(const QString& digits)
{
    static const int weights[] = {7, 3, 1};
    int sum = 0;
    for (qsizetype i = digits.size() - 1, w = 0; i >= 0; --i, ++w) {
        if (!IsDigit(digits[i]))
            return -1;
        sum += (digits[i].unicode() - '0') * weights[w % 3];
    }
    return (10 - sum % 10) % 10;
}

// An Estonian bank's allowed lengths of a domestic number and its code inside the IBAN.
struct TEstonianBank {
    int Prefix;
    std::initializer_list<int> Lengths;
    const char* IbanCode;
};

const TEstonianBank EstonianBanks[] = {
    {10, {9, 14}, "10"}, {11, {10}, "22"}, {12, {10}, "12"},    {16, {9, 10, 12}, "16"},
    {17, {8, 11}, "17"}, {20, {11}, "20"}, {22, {6, 12}, "22"}, {30, {11, 12}, "30"},
    {33, {12}, "33"},    {42, {13}, "42"}, {51, {10}, "51"},    {55, {9}, "55"},
    {75, {14}, "75"},    {77, {12}, "77"}, {83, {10}, "83"},    {88, {12, 13}, "88"},
    {93, {10}, "00"},    {96, {13}, "96"}, {99, {11, 12}, "99"}};

const char* EstonianBankCode(int prefix, int length)
{
    for (const TEstonianBank& bank : EstonianBanks)
        if (bank.Prefix == prefix)
            for (int allowed : bank.Lengths)
                if (allowed == length)
                    return bank.IbanCode;
    return nullptr;
}

} // namespace

int Modulo97(const QString& text)
{
    int r = 0;
    for (QChar c : text) {
        const qsizetype v = Alphabet.indexOf(c);
        if (v < 0)
            throw EConvertError(QStringLiteral("Modulo97PruefZiffer(%1): invalid data").arg(text));
        r = int(((v < 10 ? 10 : 100) * r + v) % 97);
    }
    return r;
}

bool IsValidIban(const QString& text)
{
    QString iban = text;
    iban.remove(QLatin1Char(' '));
    if (iban.size() < 5 || iban.size() > 34)
        return false;
    for (int i = 0; i < 2; ++i)
        if (iban[i] >= QLatin1Char('1') && iban[i] <= QLatin1Char('9'))
            return false;
    // Check digits are 02 to 98 (98 minus a remainder); 00, 01 and 99 pass the remainder test when
    // 97, 98 and 02 would, so a mistyped number could slip through with them.
    const QStringView checkDigits = QStringView(iban).mid(2, 2);
    if (checkDigits == QLatin1String("00") || checkDigits == QLatin1String("01") ||
        checkDigits == QLatin1String("99"))
        return false;
    int r = 0;
    const QString rearranged = iban.mid(4) + iban.left(4);
    for (QChar c : rearranged) {
        if (IsDigit(c)) {
            r = (10 * r + (c.unicode() - '0')) % 97;
        } else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            const int v = c.unicode() - 'A' + 10;
            r = (10 * r + v / 10) % 97;
            r = (10 * r + v % 10) % 97;
        } else {
            return false;
        }
    }
    return r == 1;
}

QString AccountNrToIban(const QString& text)
{
    if (IsValidIban(text))
        return text;
    const qsizetype length = text.size();
    if (length < 4 || length > 14 || !IsDigit(text[0]) || !IsDigit(text[1]))
        return {};
    const char* bankCode = EstonianBankCode(text.left(2).toInt(), int(length));
    if (!bankCode)
        return {};
    const int check = CheckDigit731(text.left(length - 1));
    if (check < 0 || !IsDigit(text[length - 1]) || text[length - 1].unicode() - '0' != check)
        return {};
    const QString account = text.rightJustified(14, QLatin1Char('0'));
    const QString bank = QLatin1String(bankCode);
    // "141400": the country code EE as letter values, then the check digits' place holder 00.
    const int k = 98 - Modulo97(bank + account + QStringLiteral("141400"));
    return QStringLiteral("EE") + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')) + bank + account;
}

// The domestic part starts after the first six characters that are not blanks, so that an IBAN
// written in groups of four gives the same number as one written without blanks.
QString AccountNrFromIban(const QString& text)
{
    if (!IsValidIban(text))
        return text;
    qsizetype i = 0;
    for (int taken = 0; i < text.size() && taken < 6; ++i)
        if (text[i] != QLatin1Char(' '))
            ++taken;
    while (i < text.size() && (text[i] == QLatin1Char('0') || text[i] == QLatin1Char(' ')))
        ++i;
    return text.mid(i).trimmed();
}

QString AddReferenceCheckDigit(const QString& text)
{
    const int check = CheckDigit731(text);
    return check < 0 ? QString() : text + QString::number(check);
}
