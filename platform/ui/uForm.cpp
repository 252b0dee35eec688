#include "platform/ui/uForm.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uWholeText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <QScreen>
#include <QStackedWidget>
#include <algorithm>
#include <QFile>

#include "platform/rtl/uIniFile.h"

namespace {
// The offscreen platform has no stacking order (and says so on every call).
void RaiseWindow(QWidget* w)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();
}
} // namespace

TForm::TForm(QWidget* owner, const QString& name, bool topLevel)
    : QWidget(owner, topLevel ? Qt::Window : Qt::Widget)
{
    if (!name.isEmpty())
        setObjectName(name);
}

TForm::~TForm()
{
    FDestroyed = true;
    // QWidget's destructor deletes the children after the window's own parts are gone: a table closed
    // then tells its data sources and grids, and a control losing the focus tells the application,
    // whose handlers must not call back into the half-destroyed window. The children keep quiet
    // (their destroyed() still goes out, which Qt's own bookkeeping needs) and none reaches the window.
    for (QObject* child : findChildren<QObject*>()) {
        child->blockSignals(true);
        QObject::disconnect(child, nullptr, this, nullptr);
    }
    if (qApp)
        QObject::disconnect(qApp, nullptr, this, nullptr);
    if (FModalLoop)
        FModalLoop->quit();
}

void TForm::CreateForm()
{
    if (FCreated)
        return;
    FCreated = true;
    FormCreate();
}

void TForm::SetVisible(bool visible)
{
    if (visible)
        Show();
    else
        Hide();
}

void TForm::Show()
{
    if (isMinimized())
        showNormal();
    else
        show();
    RaiseWindow(this);
}

void TForm::Hide()
{
    hide();
}

QRect FormPlaceOnScreen(const QRect& wanted, const QRect& available, bool shrink)
{
    if (!available.isValid() || available.isEmpty())
        return wanted;
    const int w = shrink ? std::min(wanted.width(), available.width()) : wanted.width();
    const int h = shrink ? std::min(wanted.height(), available.height()) : wanted.height();
    const int left =
        std::clamp(wanted.left(), available.left(), std::max(available.left(), available.right() + 1 - w));
    const int top =
        std::clamp(wanted.top(), available.top(), std::max(available.top(), available.bottom() + 1 - h));
    return QRect(left, top, w, h);
}

QRect FormCentreFramed(QSize designed, QSize wish, const QRect& available, const QMargins& frame)
{
    const QSize client = designed.expandedTo(wish.boundedTo(available.size().shrunkBy(frame)));
    QRect wanted(QPoint(0, 0), client.grownBy(frame));
    wanted.moveCenter(available.center());
    return FormPlaceOnScreen(wanted, available, false);
}

QRect FormRestoredGeometry(const QRect& stored, const QMargins& frame, const QRect& available)
{
    return FormPlaceOnScreen(stored.marginsAdded(frame), available).marginsRemoved(frame);
}

namespace {

QMargins FrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// The frame the window manager puts around this window: its own once shown, before that the one
// a shown window of the program has (window managers frame normal windows alike).
QMargins KnownFrameMargins(const QWidget* self)
{
    if (self->isVisible() && !FrameMargins(self).isNull())
        return FrameMargins(self);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != self && w->isVisible() && w->isWindow() && !(w->windowFlags() & Qt::FramelessWindowHint))
            if (const QMargins m = FrameMargins(w); !m.isNull())
                return m;
    return {};
}

} // namespace

void TForm::GrowToFit()
{
    if (isMaximized() || isFullScreen())
        return;
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    QSize wish = sizeHint();
    if (avail.isValid())
        wish = wish.boundedTo(avail.size().shrunkBy(KnownFrameMargins(this)));
    const QSize grown = size().expandedTo(wish);
    if (grown == size())
        return;
    resize(grown);
    KeepOnScreen();
}

void TForm::KeepOnScreen()
{
    if (!isVisible() || isMaximized() || isFullScreen())
        return;
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = frameGeometry();
    const QPoint shift =
        FormPlaceOnScreen(frame, screen->availableGeometry(), false).topLeft() - frame.topLeft();
    // The client area is moved by the shift: how a frame position is taken before the window
    // manager has framed the window differs between platforms.
    if (!shift.isNull())
        setGeometry(QRect(geometry().topLeft() + shift, size()));
}

void TForm::showEvent(QShowEvent* event)
{
    if (!FPlacementRestored && isWindow()) {
        FPlacementRestored = true;
        // No window's title is cut by the window manager's title bar.
        if (!windowTitle().isEmpty())
            KeepTitleWhole(*this);
        RestorePlacement();
        // A window no placement or code has put anywhere opens in the middle of the screen.
        if (!testAttribute(Qt::WA_Moved))
            if (const QScreen* screen = QApplication::primaryScreen()) {
                const QRect avail = screen->availableGeometry();
                // Its designed size grows to what its controls ask, so no caption is cut, as far as
                // the screen allows with the window's frame.
                const QMargins frame = KnownFrameMargins(this);
                if (!isMaximized() && !isFullScreen()) {
                    const QRect placed = FormCentreFramed(size(), sizeHint(), avail, frame);
                    // The client area is placed: a position given for the frame before the
                    // window manager has framed the window is taken for the client's.
                    setGeometry(placed.marginsRemoved(frame));
                } else {
                    QRect wanted(QPoint(0, 0), size());
                    wanted.moveCenter(avail.center());
                    move(FormPlaceOnScreen(wanted, avail, false).topLeft());
                }
            }
    }
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm::SetKeyPreview(bool preview)
{
    if (preview == FKeyPreview)
        return;
    FKeyPreview = preview;
    if (preview)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TForm::SetEnterOrder(const QList<QWidget*>& order)
{
    if (FEnterOrder.isEmpty())
        installEventFilter(this);
    FEnterOrder.clear();
    for (QWidget* field : order)
        FEnterOrder << field;
}

bool TForm::FocusNextInOrder(QWidget* from)
{
    int at = -1;
    for (int i = 0; i < FEnterOrder.size() && at < 0; ++i)
        if (from && FEnterOrder[i] && (FEnterOrder[i] == from || FEnterOrder[i]->isAncestorOf(from)))
            at = i;
    if (at < 0)
        return false;
    for (int i = at + 1; i < FEnterOrder.size(); ++i) {
        QWidget* next = FEnterOrder[i];
        if (!next || !next->isEnabled())
            continue;
        if (auto* pages = qobject_cast<QStackedWidget*>(next->parentWidget())) {
            // A page: brought forward, its first field that takes the focus gets it.
            pages->setCurrentWidget(next);
            for (QWidget* field : next->findChildren<QWidget*>())
                if ((field->focusPolicy() & Qt::TabFocus) && field->isEnabled() && field->isVisibleTo(this)) {
                    field->setFocus(Qt::TabFocusReason);
                    return true;
                }
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!next->isVisibleTo(this))
            continue;
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

namespace {

// The focus is in an open cell editor of a grid (the editor stands on the grid's viewport).
bool InOpenCell(const QWidget* focus)
{
    for (const QWidget* w = focus; w && w->parentWidget(); w = w->parentWidget()) {
        const auto* view = qobject_cast<const QAbstractItemView*>(w->parentWidget()->parentWidget());
        if (view && w->parentWidget() == view->viewport())
            return true;
    }
    return false;
}

} // namespace

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    // An Enter that the focused field left unused travels up to the window.
    if (watched == this && event->type() == QEvent::KeyPress && !FEnterOrder.isEmpty()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier) && FocusNextInOrder(QApplication::focusWidget()))
            return true;
    }
    if (FKeyPreview && event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc in an open cell drops the cell's edit, never the window's.
        const bool cellEscape = key->key() == Qt::Key_Escape && InOpenCell(focus);
        // Each key once: as it reaches the focused widget of this window, not again as it
        // travels up to the parents.
        if (w && w->window() == this && (w == focus || (!focus && w == this)) && !cellEscape &&
            PreviewKey(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm::PreviewKey(QKeyEvent* key)
{
    bool handled = false;
    FormKeyDown(key, handled);
    return handled;
}

void TForm::Activate()
{
    FormActivate();
}

bool TForm::DoCloseQuery()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TForm::DoClose()
{
    TCloseAction action = FModal ? TCloseAction::caHide : FDefaultCloseAction;
    FormClose(action);
    if (action == TCloseAction::caNone) {
        if (FModal)
            FModalResult = mrNone;
        return;
    }
    SavePlacement();
    switch (action) {
    case TCloseAction::caMinimize:
        showMinimized();
        break;
    case TCloseAction::caFree:
        hide();
        EndModal();
        Release();
        return;
    default:
        hide();
        break;
    }
    EndModal();
}

bool TForm::Close()
{
    if (FModal) {
        SetModalResult(mrCancel);
        return !FModal;
    }
    if (!DoCloseQuery())
        return false;
    DoClose();
    return isHidden() || isMinimized();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The window system's close request (close box, Alt+F4); Close() does not come through here.
    event->ignore();
    if (!FCloseBoxAllowed)
        return;
    Close();
}

void TForm::SetModalResult(int result)
{
    FModalResult = result;
    if (!FModal || result == mrNone)
        return;
    if (!DoCloseQuery()) {
        FModalResult = mrNone;
        return;
    }
    DoClose();
}

void TForm::BeginModal()
{
    FModal = true;
    FModalResult = mrNone;
}

void TForm::EndModal()
{
    if (!FModal)
        return;
    FModal = false;
    if (FModalLoop)
        FModalLoop->quit();
}

int TForm::ShowModal()
{
    return TModalHub::RunModal(*this);
}

void TForm::Release()
{
    deleteLater();
}

namespace {

// A window brought to the front while a modal window runs (a document opened from a modal list) is
// that modal window's own for as long as the modal window shows: in front of it and usable, as a
// window shown after a modal one opened always was. Then it is its owner's again.
class TOverModalTie : public QObject {
public:
    // Kept by the window's platform window, which goes with the window.
    TOverModalTie(QWindow& window, QWidget& modal)
        : QObject(&window), FWindow(&window), FModal(&modal), FOwner(window.transientParent())
    {
    }
    void Tie()
    {
        FModal->installEventFilter(this);
        connect(FModal, &QObject::destroyed, this, [this] { Untie(); });
        FWindow->setTransientParent(FModal->windowHandle());
    }
    void Untie()
    {
        if (FWindow && FModal && FWindow->transientParent() == FModal->windowHandle())
            FWindow->setTransientParent(FOwner);
        if (FModal)
            FModal->removeEventFilter(this);
        FModal.clear();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FModal && event->type() == QEvent::Hide)
            Untie();
        return false;
    }

private:
    QPointer<QWindow> FWindow;
    QPointer<QWidget> FModal;
    QPointer<QWindow> FOwner;
};

void TieOverModal(QWidget& window)
{
    QWidget* modal = QApplication::activeModalWidget();
    QWindow* handle = window.windowHandle();
    if (!modal || modal == &window || !handle || !modal->windowHandle() || window.isModal())
        return;
    QWindow* modalHandle = modal->windowHandle();
    // Already usable over it (its own window), or the modal window's owner: nothing to do.
    if (modalHandle->isAncestorOf(handle, QWindow::IncludeTransients) ||
        handle->isAncestorOf(modalHandle, QWindow::IncludeTransients))
        return;
    for (auto* old : handle->findChildren<TOverModalTie*>(Qt::FindDirectChildrenOnly))
        old->Untie();
    (new TOverModalTie(*handle, *modal))->Tie();
}

} // namespace

void TForm::BringToFront()
{
    if (!isVisible())
        show();
    TieOverModal(*this);
    RaiseWindow(this);
    activateWindow();
}

TWindowState TForm::WindowState() const
{
    if (isMinimized())
        return TWindowState::wsMinimized;
    if (isMaximized())
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    Qt::WindowStates states = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == TWindowState::wsMinimized)
        states |= Qt::WindowMinimized;
    else if (state == TWindowState::wsMaximized)
        states |= Qt::WindowMaximized;
    setWindowState(states);
}

namespace {

void ChangeWindowFlag(QWidget& window, Qt::WindowType flag, bool on)
{
    // New flags make the platform window anew: the window keeps its client area where it was, as a
    // position given before the window manager frames a window would be taken for its frame's (the
    // main window climbed by its title bar whenever its close box was switched).
    const bool wasVisible = window.isVisible();
    const bool placed = window.testAttribute(Qt::WA_Moved);
    const QRect kept = window.geometry();
    window.setWindowFlag(flag, on);
    if (placed)
        window.setGeometry(kept);
    if (wasVisible)
        window.show();
}

} // namespace

void TForm::SetStayOnTop(bool onTop)
{
    if (FStayOnTop == onTop)
        return;
    FStayOnTop = onTop;
    ChangeWindowFlag(*this, Qt::WindowStaysOnTopHint, onTop);
}

void TForm::SetCloseBoxAllowed(bool allowed)
{
    if (FCloseBoxAllowed == allowed)
        return;
    FCloseBoxAllowed = allowed;
    ChangeWindowFlag(*this, Qt::WindowCloseButtonHint, allowed);
}

namespace {
void CollectComponents(const QObject* parent, QList<QObject*>& out)
{
    for (QObject* child : parent->children()) {
        const QString name = child->objectName();
        const bool named = !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
        if (named)
            out.append(child);
        // Another window's components belong to that window.
        if (!qobject_cast<TForm*>(child))
            CollectComponents(child, out);
    }
}
} // namespace

QList<QObject*> TForm::Components() const
{
    QList<QObject*> result;
    CollectComponents(this, result);
    return result;
}

QObject* TForm::FindComponent(const QString& name) const
{
    for (QObject* c : Components())
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

TForm* TForm::FindOwnedForm(const QString& name) const
{
    const QObjectList& owned = children();
    for (auto it = owned.crbegin(); it != owned.crend(); ++it) {
        auto* form = qobject_cast<TForm*>(*it);
        if (form && !form->FDestroyed && form->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return form;
    }
    return nullptr;
}

void TForm::SetPlacementFile(const QString& iniPath)
{
    FPlacementFile = iniPath;
}

void TForm::RestorePlacement()
{
    if (FPlacementFile.isEmpty() || objectName().isEmpty() || !QFile::exists(FPlacementFile))
        return;
    TMemIniFile ini(FPlacementFile);
    const QString section = objectName();
    if (!ini.ValueExists(section, QStringLiteral("Width")))
        return;
    const int w = ini.ReadInteger(section, QStringLiteral("Width"), 0);
    const int h = ini.ReadInteger(section, QStringLiteral("Height"), 0);
    const int l = ini.ReadInteger(section, QStringLiteral("Left"), 0);
    const int t = ini.ReadInteger(section, QStringLiteral("Top"), 0);
    const int state = ini.ReadInteger(section, QStringLiteral("State"), 0);
    if (w > 0 && h > 0) {
        // A window never opens smaller than its controls need (the windowing system would grow it
        // later, past the screen's edge), so the stored place is fitted at that size. A placement
        // from another or a larger desktop is pulled onto the screen it was on, or the primary one
        // when that screen is gone, with the frame the window manager adds kept on it too.
        const QMargins frame = KnownFrameMargins(this);
        const QRect wanted(QPoint(l, t), QSize(w, h).expandedTo(minimumSizeHint()).expandedTo(minimumSize()));
        const QScreen* screen = QGuiApplication::screenAt(wanted.marginsAdded(frame).center());
        if (!screen)
            screen = QApplication::primaryScreen();
        setGeometry(screen ? FormRestoredGeometry(wanted, frame, screen->availableGeometry()) : wanted);
    }
    if (state == 2)
        SetWindowState(TWindowState::wsMaximized);
}

void TForm::SavePlacement() const
{
    if (FPlacementFile.isEmpty() || objectName().isEmpty())
        return;
    const QString section = objectName();
    // The client area, as RestorePlacement takes it (not pos(), which is the frame's once the window
    // manager has framed the window and the client's before).
    const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    try {
        TMemIniFile ini(FPlacementFile);
        ini.WriteInteger(section, QStringLiteral("Left"), r.left());
        ini.WriteInteger(section, QStringLiteral("Top"), r.top());
        ini.WriteInteger(section, QStringLiteral("Width"), r.width());
        ini.WriteInteger(section, QStringLiteral("Height"), r.height());
        ini.WriteInteger(section, QStringLiteral("State"), isMaximized() ? 2 : 0);
        ini.UpdateFile();
    } catch (const EInOutError&) {
        // A placement that cannot be stored only costs the window its place next time.
    }
}
