/*
 * Offers the visible texts of a window and its components to a callback and writes back what it
 * returns. For each kind of text, a property that the component's class declares itself is
 * preferred, and the matching Qt widget call is used only when there is none. Single texts pass
 * through Visit and string lists through VisitList, while combo and list widget items are changed
 * in place. The window is handled first, then the tagged components in reverse order.
 */
#include "platform/ui/uTranslate.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uUi.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace {
using TGetter = std::function<QString()>;
using TSetter = std::function<void(const QString&)>;

void Visit(QObject* c, const QString& property, const TGetter& get, const TSetter& set,
           const TTranslateFn& fn)
{
    const QString value = get();
    if (value.isEmpty())
        return;
    const QString translated = fn(c, property, -1, value);
    // An unchanged text is not set again, which spares the component a needless update and change
    // signal.
    if (translated != value)
        set(translated);
}

QStringList VisitList(QObject* c, const QString& property, QStringList list, const TTranslateFn& fn)
{
    // Empty entries are skipped but still counted, so the index stays the real position: "a", "",
    // "b" calls fn with 0 and 2.
    for (int i = 0; i < list.size(); ++i)
        if (!list[i].isEmpty())
            list[i] = fn(c, property, i, list[i]);
    return list;
}

// A component's own text property declared on its class (the layer's components declare
// Caption, Description, Hint, Text, Lines, Items).
bool HasOwnProperty(const QObject* c, const char* name)
{
    // Inherited properties come first in a meta object, so an index below QObject's own count
    // belongs to QObject itself. Names are case-sensitive: the "text" of a Qt label does not count
    // as "Text".
    return c->metaObject()->indexOfProperty(name) >= 0 &&
           c->metaObject()->indexOfProperty(name) >= QObject::staticMetaObject.propertyCount();
}

void VisitMetaProperty(QObject* c, const char* name, const QString& property, const TTranslateFn& fn)
{
    Visit(
        c, property, [c, name] { return c->property(name).toString(); },
        [c, name](const QString& v) { c->setProperty(name, v); }, fn);
}

QTabWidget* OwningTabWidget(QWidget* w)
{
    // QTabWidget keeps its pages in an inner stacked widget, so a page's parent is that stack and
    // the tab widget is one level further up.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

void TranslateComponent(QObject* c, bool isWindow, const TTranslateFn& fn)
{
    // Null for a component that is not a widget, such as an action; the widget-only branches below
    // test it first.
    auto* w = qobject_cast<QWidget*>(c);
    // caption
    if (HasOwnProperty(c, "Caption")) {
        VisitMetaProperty(c, "Caption", QStringLiteral("caption"), fn);
    } else if (isWindow && w) {
        // This comes before the widget kinds, so a window of any class is translated by its title.
        Visit(
            c, QStringLiteral("caption"), [w] { return w->windowTitle(); },
            [w](const QString& v) { w->setWindowTitle(v); }, fn);
    } else if (auto* l = qobject_cast<QLabel*>(c)) {
        Visit(
            c, QStringLiteral("caption"), [l] { return l->text(); }, [l](const QString& v) { l->setText(v); },
            fn);
    } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        Visit(
            c, QStringLiteral("caption"), [b] { return b->text(); }, [b](const QString& v) { b->setText(v); },
            fn);
    } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
        Visit(
            c, QStringLiteral("caption"), [g] { return g->title(); },
            [g](const QString& v) { g->setTitle(v); }, fn);
    } else if (auto* a = qobject_cast<QAction*>(c)) {
        Visit(
            c, QStringLiteral("caption"), [a] { return a->text(); }, [a](const QString& v) { a->setText(v); },
            fn);
    } else if (w) {
        // A plain widget has no caption of its own, but a tab page shows one on its tab. The tab
        // is looked up again at each call, so get and set address the page's current position.
        if (QTabWidget* tabs = OwningTabWidget(w)) {
            Visit(
                c, QStringLiteral("caption"), [tabs, w] { return tabs->tabText(tabs->indexOf(w)); },
                [tabs, w](const QString& v) { tabs->setTabText(tabs->indexOf(w), v); }, fn);
        }
    }
    // description
    if (HasOwnProperty(c, "Description"))
        VisitMetaProperty(c, "Description", QStringLiteral("description"), fn);
    // hint
    if (HasOwnProperty(c, "Hint"))
        VisitMetaProperty(c, "Hint", QStringLiteral("hint"), fn);
    else if (w)
        Visit(
            c, QStringLiteral("hint"), [w] { return w->toolTip(); },
            [w](const QString& v) { w->setToolTip(v); }, fn);
    // text
    if (HasOwnProperty(c, "Text")) {
        VisitMetaProperty(c, "Text", QStringLiteral("text"), fn);
    } else if (auto* e = qobject_cast<QLineEdit*>(c)) {
        Visit(
            c, QStringLiteral("text"), [e] { return e->text(); }, [e](const QString& v) { e->setText(v); },
            fn);
    } else if (auto* cb = qobject_cast<QComboBox*>(c); cb && cb->isEditable()) {
        // Only an editable combo box has a text apart from its items; for the others the items
        // branch below covers what is shown.
        Visit(
            c, QStringLiteral("text"), [cb] { return cb->currentText(); },
            [cb](const QString& v) { cb->setEditText(v); }, fn);
    }
    // lines
    if (HasOwnProperty(c, "Lines")) {
        c->setProperty("Lines",
                       VisitList(c, QStringLiteral("lines"), c->property("Lines").toStringList(), fn));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(c)) {
        // An empty editor is left alone. Otherwise the text is split at line feeds and joined the
        // same way, so blank lines survive.
        if (!m->toPlainText().isEmpty())
            m->setPlainText(
                VisitList(c, QStringLiteral("lines"), m->toPlainText().split(QLatin1Char('\n')), fn)
                    .join(QLatin1Char('\n')));
    } else if (auto* t = qobject_cast<QTextEdit*>(c)) {
        if (!t->toPlainText().isEmpty())
            t->setPlainText(
                VisitList(c, QStringLiteral("lines"), t->toPlainText().split(QLatin1Char('\n')), fn)
                    .join(QLatin1Char('\n')));
    }
    // items
    if (HasOwnProperty(c, "Items")) {
        c->setProperty("Items",
                       VisitList(c, QStringLiteral("items"), c->property("Items").toStringList(), fn));
    } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
        for (int i = 0; i < cb->count(); ++i)
            if (!cb->itemText(i).isEmpty())
                cb->setItemText(i, fn(c, QStringLiteral("items"), i, cb->itemText(i)));
    } else if (auto* lw = qobject_cast<QListWidget*>(c)) {
        for (int i = 0; i < lw->count(); ++i)
            if (!lw->item(i)->text().isEmpty())
                lw->item(i)->setText(fn(c, QStringLiteral("items"), i, lw->item(i)->text()));
    }
}
} // namespace

void ForEachTranslatable(QWidget* form, const TTranslateFn& fn)
{
    if (!form || !fn)
        return;
    // The window takes part whatever its Tag is; the test for 1 applies only to its components.
    TranslateComponent(form, true, fn);
    QList<QObject*> components;
    if (auto* f = qobject_cast<TForm*>(form)) {
        components = f->Components();
    } else {
        // Without a component list of its own, a window offers its named descendants; unnamed
        // ones, such as the inner parts Qt creates, are left out.
        for (QObject* c : form->findChildren<QObject*>())
            if (!c->objectName().isEmpty())
                components << c;
    }
    // A form among the components is treated as a window again, so its title is what gets visited
    // as caption.
    for (auto it = components.crbegin(); it != components.crend(); ++it)
        if (Tag(*it) == 1)
            TranslateComponent(*it, qobject_cast<TForm*>(*it) != nullptr, fn);
}
