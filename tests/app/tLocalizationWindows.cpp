// The localization's currency filter on a look-up box (built with the windows).
#include "app/fWindowRoutines.h"
#include "platform/db/uTable.h"
#include "tests/support/tLocalizationFixture.h"

// uDBLookup.h keeps a QPointer<QFrame> of a class it only declares.
#include <QFrame>

#include "platform/ui/uDBLookup.h"

TEST_F(LocalizationDataTest, FilterBaseCurrenciesKeepsTheCurrenciesAroundTheEuroChange)
{
    TTable currencies(data->database, QStringLiteral("CURRENCIES"));
    currencies.Open();
    TDataSource source(&currencies);
    TDBLookupBox box(nullptr, QStringLiteral("edtCurrencies"));
    box.SetListSource(&source, QStringLiteral("ID"), QStringLiteral("CODE;NAME"));
    const auto listed = [&] {
        currencies.SetFilter(box.ListFilter);
        currencies.SetFiltered(!box.ListFilter.isEmpty());
        QStringList codes;
        for (currencies.First(); !currencies.Eof(); currencies.Next())
            codes << currencies.FieldByName(QStringLiteral("CODE"))->AsString();
        currencies.SetFiltered(false);
        codes.sort();
        return codes;
    };

    loc->FilterBaseCurrencies(&box);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("EEK"), QStringLiteral("EUR")}));
    EXPECT_TRUE(box.isEnabled());

    // Only one base currency: the list holds it and the box is disabled.
    loc->Country = QStringLiteral("FI");
    loc->EuroDate = EncodeDate(2002, 1, 1);
    box.setEnabled(true);
    loc->FilterBaseCurrencies(&box);
    EXPECT_EQ(listed(), QStringList{QStringLiteral("EUR")});
    EXPECT_FALSE(box.isEnabled());

    // No currency of that code: no filter, disabled.
    loc->Country = QStringLiteral("SE");
    loc->FilterBaseCurrencies(&box);
    EXPECT_TRUE(box.ListFilter.isEmpty());
    EXPECT_FALSE(box.isEnabled());

    // A box without a list is left alone.
    TDBLookupBox bare;
    bare.ListFilter = QStringLiteral("CODE = 'X'");
    loc->FilterBaseCurrencies(&bare);
    EXPECT_EQ(bare.ListFilter, QStringLiteral("CODE = 'X'"));
    EXPECT_TRUE(bare.isEnabled());
}
