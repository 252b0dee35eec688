#pragma once
// What the bank and cash payment save tests share: the save's context in an Estonian company, the rows
// a save or delete may change as one text, and a delete run with the n-th write failing until it goes
// through.

#include "payments/uPaymentDelete.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QMetaType>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>

// The save's context as the payment window of an Estonian company gives it (the euro since 2011, the
// kroon before it): partner kind 0 customer, 1 vendor or tax collector.
inline TPaymentSaveContext EstonianPaymentSaveContext(const QString& user, int partnerKind, double prepayment,
                                                      int eur, int eek, const TLocalization* localization)
{
    TPaymentSaveContext c;
    c.User = user;
    c.PartnerKind = partnerKind;
    c.Prepayment = prepayment;
    c.PrepaymentCaption = QStringLiteral("Advance");
    c.Country = QStringLiteral("EE");
    c.EuroDate = EncodeDate(2011, 1, 1);
    c.PreEuroBase = eek;
    c.BaseCurrencyId = eur;
    c.Localization = localization;
    return c;
}

// The rows of the queries as text, one line a row, amounts to two decimals and texts trimmed.
inline QString PaymentBooksText(TDatabase& db, std::initializer_list<const char*> queries)
{
    QStringList out;
    for (const char* sql : queries)
        for (const QVariantList& r : db.ExecuteRows(QLatin1String(sql))) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2)
                                                          : v.toString().trimmed());
            out << cells.join(QLatin1Char('|'));
        }
    return out.join(QLatin1Char('\n'));
}

// Saves the payment of the working tables for a workstation of a race: a refusal fails the test and
// ends that workstation's run.
inline TPaymentSaveResult SavePaymentOrFail(TDatabase& db, const TPaymentSaveContext& context)
{
    const TPaymentSaveResult r = SavePayment(db, context);
    if (!r.Saved) {
        ADD_FAILURE() << r.Message.toStdString();
        throw Exception(r.Message);
    }
    return r;
}

// Deletes the payment with the 1st, 2nd, … write failing until the delete goes through; every failed
// attempt must leave books() as it was. Answers whether the delete went through.
inline bool DeletePaymentFailingAtEveryWrite(TDatabase& db, const TPaymentDeleteRequest& request,
                                             const std::function<QString()>& books)
{
    const QString before = books();
    bool deleted = false;
    for (int n = 1; n < 40 && !deleted; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            deleted = DeletePayment(db, request, [](const TPaymentDeleteQuestion&) {
                          return true;
                      }).Outcome == TPaymentDeleteOutcome::Deleted;
        } catch (const Exception&) {
        }
        TDatabase::FailNthWriteForTests(0);
        if (!deleted) {
            EXPECT_EQ(books(), before);
        }
    }
    return deleted;
}
