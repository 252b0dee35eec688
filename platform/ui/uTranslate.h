#pragma once
// The walk that window translation uses: the window itself, then each of its components from the
// last created to the first whose Tag is 1. For each it visits, in this order, the non-empty
// caption, description, hint and text, then every non-empty line of its lines and every non-empty
// item of its items; the value the callback returns replaces the visited one.

#include "platform/ui/uWindowLayer.h"
#include <QString>
#include <functional>

class QObject;
class QWidget;

// property: "caption", "description", "hint", "text", "lines" or "items"; index: the line or item
// number for "lines" and "items", -1 otherwise.
using TTranslateFn =
    std::function<QString(QObject* component, const QString& property, int index, const QString& value)>;

void ForEachTranslatable(QWidget* form, const TTranslateFn& fn);
