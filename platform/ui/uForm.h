#pragma once
// TForm: the base of every window. A window is built in code in its constructor; the component
// names are object names, and a window's components are the named objects below it (in creation
// order). Windows owned by another window are its children; they live until closed with caFree or
// until their owner goes.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uUi.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// Where a window of the wanted place and size lies wholly on a screen's available area: moved onto
// it, and with shrink made no larger than the area (else a larger window keeps its size, its top
// left corner on the area).
QRect FormPlaceOnScreen(const QRect& wanted, const QRect& available, bool shrink = true);

// The frame rectangle of a window first shown without a stored placement, in the middle of the
// available area: its designed client size, grown to what its controls wish as far as the area
// less the frame the window manager adds allows (else the title bar or the bottom edge lies off
// the screen).
QRect FormCentreFramed(QSize designed, QSize wish, const QRect& available, const QMargins& frame);

// The client area a stored placement (the client area as it was saved) opens at: where it was when
// the window with the frame the window manager adds lies wholly on the available area, else moved
// (and shrunk) until it does. Saving a window opened so gives the same place again, whatever frame
// is known at either moment.
QRect FormRestoredGeometry(const QRect& stored, const QMargins& frame, const QRect& available);

class TForm : public QWidget {
    Q_OBJECT
public:
    // A top-level window (owned by `owner` when given) or, with topLevel false, a window embedded
    // in its owner.
    explicit TForm(QWidget* owner = nullptr, const QString& name = {}, bool topLevel = true);
    ~TForm() override;

    QString Name() const { return objectName(); }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }

    // Runs FormCreate once; a derived constructor calls it after building its components.
    void CreateForm();

    void Show();
    // Widens a shown window to what its controls now ask (captions of buttons shown since), within
    // its screen; a window already as wide keeps its size.
    void GrowToFit();
    // Moves a shown window whose frame reaches past its screen's available area back onto it,
    // keeping its size (a window grown by its controls after it was placed).
    void KeepOnScreen();
    void Hide();
    // Asks FormCloseQuery, then FormClose, then hides, frees (later) or minimises by the action.
    // A modal window only gets the modal result mrCancel. Returns whether the window closed.
    bool Close();
    // Shows the window modally through the modal hub and returns its modal result.
    int ShowModal();
    bool IsModal() const { return FModal; }
    int ModalResult() const { return FModalResult; }
    // Setting a result other than mrNone on a modal window closes it.
    void SetModalResult(int result);
    // Frees the window once pending events have run (safe from its own handlers).
    void Release();

    void BringToFront();
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    bool StayOnTop() const { return FStayOnTop; }
    void SetStayOnTop(bool onTop);
    // A window that refuses to close by its close box (Alt+F4, the title bar) still closes by Close().
    bool CloseBoxAllowed() const { return FCloseBoxAllowed; }
    void SetCloseBoxAllowed(bool allowed);
    // What closing does unless FormClose changes it: caHide by default.
    TCloseAction DefaultCloseAction() const { return FDefaultCloseAction; }
    void SetDefaultCloseAction(TCloseAction action) { FDefaultCloseAction = action; }

    // Components: every named object below the window, in creation order; a window owned by this
    // one counts as a component but its own components do not.
    QList<QObject*> Components() const;
    QObject* FindComponent(const QString& name) const;
    // An owned window by name, without regard to case; the last created wins, as the walk runs
    // from the last owned component to the first.
    TForm* FindOwnedForm(const QString& name) const;

    // Placement in an ini file ("forms2.ini") under the window's name; restored when the window is
    // first shown and saved whenever it closes. Left, Top, Width and Height are the client area's,
    // both ways: the frame is the window manager's and may not be known yet as a window opens. A stored
    // placement is put on the screen it was on (the primary one when that screen is gone) and fitted to it; a
    // window shown first without one opens in the middle of the primary screen.
    void SetPlacementFile(const QString& iniPath);
    QString PlacementFile() const { return FPlacementFile; }
    void RestorePlacement();
    void SavePlacement() const;

    // The text a modal question shows, recorded by the modal hub; the caption unless overridden.
    virtual QString ModalText() const { return Caption(); }

    // Runs the activation hook (the platform also runs it when the window becomes active).
    void Activate();

    // With key preview on, FormKeyDown sees every key pressed in the window before the control
    // that has the focus; handled swallows it.
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool preview);
    // Runs FormKeyDown for a key as the preview does; returns whether it was handled.
    bool PreviewKey(QKeyEvent* key);

    // The fields Enter walks, in their order: Enter that the focused field leaves unused (an open
    // list takes it, a memo makes a new line) moves the focus from a field of the order (or a part
    // of it) to the next one that is enabled and shown. A page of a tab control in the order is
    // brought forward and its first field focused. Enter on the last one, or outside the order,
    // stays with the window.
    void SetEnterOrder(const QList<QWidget*>& order);
    // The move itself, for a window that walks the order from its own key handling; true when the
    // focus moved.
    bool FocusNextInOrder(QWidget* from);

protected:
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormClose(TCloseAction& action) { (void)action; }
    virtual void FormCloseQuery(bool& canClose) { (void)canClose; }
    virtual void FormKeyDown(QKeyEvent* key, bool& handled)
    {
        (void)key;
        (void)handled;
    }
    bool eventFilter(QObject* watched, QEvent* event) override;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TModalHub;
    bool DoCloseQuery();
    void DoClose();
    void BeginModal();
    void EndModal();

    QString FPlacementFile;
    bool FCreated = false;
    bool FPlacementRestored = false;
    bool FModal = false;
    bool FStayOnTop = false;
    bool FCloseBoxAllowed = true;
    bool FDestroyed = false;
    bool FKeyPreview = false;
    int FModalResult = mrNone;
    QList<QPointer<QWidget>> FEnterOrder;
    class QEventLoop* FModalLoop = nullptr;
    TCloseAction FDefaultCloseAction = TCloseAction::caHide;
};
