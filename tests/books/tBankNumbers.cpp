#include "app/uBankNumbers.h"
#include "platform/rtl/uExceptions.h"

#include <gtest/gtest.h>

namespace {

// Changes one digit of a text (the first digit after position `from`) to the next digit.
QString WithOneDigitChanged(QString text, int from)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i].isDigit()) {
            text[i] = QChar('0' + (text[i].unicode() - '0' + 1) % 10);
            break;
        }
    return text;
}

TEST(BankNumbers, IbansOfSeveralCountriesPassAndFailWithOneDigitChanged)
{
    const char* const valid[] = {"EE382200221020145685",         "EE38 2200 2210 2014 5685",
                                 "FI2112345600000785",           "DE89370400440532013000",
                                 "GB82WEST12345698765432",       "NL91ABNA0417164300",
                                 "PL61109010140000071219812874", "FR1420041010050500013M02606"};
    for (const char* iban : valid) {
        SCOPED_TRACE(iban);
        EXPECT_TRUE(IsValidIban(QLatin1String(iban)));
        // A changed check digit and a changed account digit are both caught.
        EXPECT_FALSE(IsValidIban(WithOneDigitChanged(QLatin1String(iban), 2)));
        EXPECT_FALSE(IsValidIban(WithOneDigitChanged(QLatin1String(iban), 8)));
    }
}

TEST(BankNumbers, IbanFormRules)
{
    struct Case {
        const char* Text;
        bool Valid;
    };
    const Case cases[] = {
        {"ee382200221020145685", false}, // lower-case country code: not in the alphabet
        {"EE38220022102014568", false},  // a digit missing
        {"1E382200221020145685", false}, // a digit 1-9 first
        {"E1382200221020145685", false}, // ... or second
        {"EE38-2200221020145685", false},
        {"", false},
        {"EE38", false}, // shorter than 5
        {"EE38 2200 2210 2014 5685 ", true},
        // Check digits run from 02 to 98: 99, 00 and 01 are refused although the remainder is the
        // same as for 02, 97 and 98.
        {"EE022200000001000033", true},
        {"EE992200000001000033", false},
        {"EE972200000001000069", true},
        {"EE002200000001000069", false},
        {"EE982200000001000051", true},
        {"EE012200000001000051", false},
        {"EE 01 2200 0000 0100 0051", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(IsValidIban(QLatin1String(c.Text)), c.Valid);
    }
}

TEST(BankNumbers, Modulo97ReadsLettersAsTwoDigitsAndRefusesOthers)
{
    EXPECT_EQ(Modulo97(QString()), 0);
    EXPECT_EQ(Modulo97(QStringLiteral("96")), 96);
    EXPECT_EQ(Modulo97(QStringLiteral("97")), 0);
    EXPECT_EQ(Modulo97(QStringLiteral("A")), 10);
    EXPECT_EQ(Modulo97(QStringLiteral("1A")), 110 % 97);
    // A valid IBAN rearranged leaves 1.
    EXPECT_EQ(Modulo97(QStringLiteral("2200221020145685EE38")), 1);
    try {
        Modulo97(QStringLiteral("12a"));
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Modulo97PruefZiffer(12a): invalid data"));
    }
}

TEST(BankNumbers, EstonianAccountNumbersToIbanAndBack)
{
    struct Case {
        const char* Account;
        const char* Iban; // empty: not convertible
    };
    const Case cases[] = {
        {"221020145685", "EE382200221020145685"},
        {"1100001238", "EE112200001100001238"}, // bank 11 is 22 inside the IBAN
        {"9300001234", "EE950000009300001234"}, // bank 93 is 00
        {"100000120", "EE781000000100000120"},
        {"221020145684", ""}, // wrong check digit
        {"10000012347", ""},  // bank 10 takes 9 or 14 digits
        {"22000127", ""},     // bank 22 takes 6 or 12
        {"4500000123", ""},   // no bank 45
        {"22102014568X", ""}, // not a digit
        {"123", ""},          // too short
        {"123456789012345", ""},
        {"EE382200221020145685", "EE382200221020145685"}, // already an IBAN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Account);
        const QString iban = AccountNrToIban(QLatin1String(c.Account));
        EXPECT_EQ(iban, QLatin1String(c.Iban));
        EXPECT_TRUE(iban.isEmpty() || IsValidIban(iban));
        // The way back gives the domestic number.
        if (!iban.isEmpty() && !iban.startsWith(QLatin1String(c.Account))) {
            EXPECT_EQ(AccountNrFromIban(iban), QLatin1String(c.Account));
        }
    }
}

TEST(BankNumbers, AccountNumberFromIbanKeepsInnerBlanksAndPassesOtherTexts)
{
    EXPECT_EQ(AccountNrFromIban(QStringLiteral("EE38 2200 2210 2014 5685")),
              QStringLiteral("2210 2014 5685"));
    EXPECT_EQ(AccountNrFromIban(QStringLiteral("EE382200221020145685")), QStringLiteral("221020145685"));
    EXPECT_EQ(AccountNrFromIban(QStringLiteral("221020145685")), QStringLiteral("221020145685"));
    EXPECT_EQ(AccountNrFromIban(QStringLiteral("EE382200221020145686")),
              QStringLiteral("EE382200221020145686"));
}

TEST(BankNumbers, ReferenceNumbersGetTheir731CheckDigit)
{
    struct Case {
        const char* Number;
        const char* Reference;
    };
    const Case cases[] = {
        {"123", "1232"},           // 3x7 + 2x3 + 1x1 = 28
        {"1", "13"},               // 7
        {"12345678", "123456780"}, // a sum that is already a multiple of 10
        {"1234567890123", "12345678901239"},
        {"", "0"},
        {"12a", ""},
        {"-12", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(AddReferenceCheckDigit(QLatin1String(c.Number)), QLatin1String(c.Reference));
    }
}

} // namespace
