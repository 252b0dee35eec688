/*
 * Gives windows a few independent helpers around Qt's properties, focus, cursor, event loop and
 * painting. Some of them run events before returning, so other code may run during the call.
 */
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

void SetTag(QObject* component, int tag)
{
    if (component)
        component->setProperty("Tag", tag);
}

int Tag(const QObject* component)
{
    // A component never tagged has no such property, and the invalid value converts to 0, the same
    // as for null.
    return component ? component->property("Tag").toInt() : 0;
}

bool IsTypedCharacter(const QKeyEvent* key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

void ProcessMessages()
{
    QApplication::processEvents(QEventLoop::AllEvents);
    // processEvents alone may leave objects scheduled with deleteLater alive, so they are
    // destroyed here; pointers to such objects are dead after this call.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TakeFocusBack(QWidget* field)
{
    // One flag serves all fields, because setFocus runs the other field's focus handlers before it
    // returns.
    static bool taking = false;
    if (taking || !field)
        return false;
    taking = true;
    field->setFocus(Qt::OtherFocusReason);
    taking = false;
    return true;
}

THourglass::THourglass()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

THourglass::~THourglass()
{
    QApplication::restoreOverrideCursor();
}

bool RenderToPng(QWidget* widget, const QString& path)
{
    if (!widget)
        return false;
    const bool wasHidden = !widget->isVisible();
    if (wasHidden) {
        // The widget has to be shown to be laid out and painted as usual; this attribute keeps it
        // off the screen meanwhile.
        widget->setAttribute(Qt::WA_DontShowOnScreen, true);
        widget->show();
    }
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    QApplication::processEvents();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool saved = widget->grab().save(path, "PNG");
    if (wasHidden) {
        widget->hide();
        widget->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    return saved;
}
