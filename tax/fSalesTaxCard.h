#pragma once
// What the sales tax code card and the sales tax group card share: the keys that move on from a
// field to the next, and how either card is opened from a list (a row deleted meanwhile is said in
// the message window, not raised).

#include "app/fMain.h"
#include "app/uMainHelpers.h"
#include "platform/rtl/uExceptions.h"

#include <QKeyEvent>
#include <QLatin1String>
#include <optional>

// Tab, Enter and Return without Shift or Ctrl go on to the next field or row.
inline bool SalesTaxCardMoveKey(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
}

// Shows the card of `id` (0: a new one) modally; the saved row's id, or nothing when cancelled or
// when the row was deleted meanwhile (deletedText is the card's message for that).
template <class TCard> std::optional<int> OpenSalesTaxCard(int id, const char* deletedText)
{
    std::optional<TCard> card;
    try {
        card.emplace(id, frmMain);
    } catch (const EDatabaseError& e) {
        if (e.Message() != QLatin1String(deletedText))
            throw;
        ShowInMessageWindow(e.Message());
        return std::nullopt;
    }
    card->ShowModal();
    if (!card->Saved)
        return std::nullopt;
    return card->SavedId;
}
