#include "tUiFixture.h"

#include "platform/ui/uForm.h"
#include "platform/ui/uWholeText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "platform/rtl/uIniFile.h"

namespace {
class TTestForm : public TForm {
public:
    TTestForm(QWidget* owner, const QString& name) : TForm(owner, name) { CreateForm(); }
    TCloseAction Action = TCloseAction::caHide;
    bool AllowClose = true;
    int Created = 0, Closes = 0;
    QList<int> PreviewedKeys;

protected:
    void FormCreate() override { ++Created; }
    void FormCloseQuery(bool& canClose) override { canClose = AllowClose; }
    void FormKeyDown(QKeyEvent* key, bool& handled) override
    {
        PreviewedKeys << key->key();
        handled = key->key() == Qt::Key_Escape;
    }
    void FormClose(TCloseAction& action) override
    {
        ++Closes;
        action = Action;
    }
};
} // namespace

using FormTest = TUiTest;

TEST_F(FormTest, OwnedWindowsAreFoundByNameWithoutRegardToCase)
{
    TTestForm main(nullptr, QStringLiteral("frmMain"));
    auto* first = new TTestForm(&main, QStringLiteral("frmCustomers"));
    auto* second = new TTestForm(&main, QStringLiteral("frmVendors"));
    EXPECT_EQ(main.FindOwnedForm(QStringLiteral("FRMVENDORS")), second);
    EXPECT_EQ(main.FindOwnedForm(QStringLiteral("frmcustomers")), first);
    EXPECT_EQ(main.FindOwnedForm(QStringLiteral("frmBanks")), nullptr);
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->Created, 1);
    // An owned window is a component of its owner; its own components are not.
    auto* label = new QLabel(first);
    label->setObjectName(QStringLiteral("lblInside"));
    const QList<QObject*> components = main.Components();
    EXPECT_TRUE(components.contains(first));
    EXPECT_FALSE(components.contains(label));
}

// The children go after the window's own parts: a child that signals on its way out (a table that
// closes, a control that gives up the focus) no longer reaches the window's handlers, which would call
// into a half-destroyed window.
TEST_F(FormTest, ChildrenDeletedWithTheWindowNoLongerCallItsHandlers)
{
    int calls = 0;
    auto* form = new TTestForm(nullptr, QStringLiteral("frmDying"));
    auto* closing = new QObject(form); // deleted first, as the children were made
    auto* table = new QObject(form);
    auto* inner = new QObject(new QLabel(form));
    for (QObject* child : {table, inner})
        QObject::connect(child, &QObject::destroyed, form, [&calls] { ++calls; });
    QObject::connect(qApp, &QApplication::focusChanged, form, [&calls] { ++calls; });
    // A table that tells a grid of the window, whose handler reaches the window.
    auto* grid = new QLabel(form);
    QObject::connect(table, &QObject::objectNameChanged, grid, [&calls] { ++calls; });
    QObject::connect(closing, &QObject::destroyed, table,
                     [table] { table->setObjectName(QStringLiteral("closed")); });
    QObject bystander;
    auto* control = new QObject(form);
    QObject::connect(control, &QObject::destroyed, &bystander,
                     [] { emit qApp->focusChanged(nullptr, nullptr); });
    delete inner;
    EXPECT_EQ(calls, 1); // while the window lives, its handlers are called
    delete form;
    EXPECT_EQ(calls, 1);
}

TEST_F(FormTest, CloseFollowsTheCloseQueryAndTheCloseAction)
{
    TTestForm main(nullptr, QStringLiteral("frmMain"));
    struct TCase {
        TCloseAction Action;
        bool AllowClose;
        bool VisibleAfter;
        bool FreedAfter;
    };
    const TCase cases[] = {
        {TCloseAction::caHide, true, false, false},
        {TCloseAction::caNone, true, true, false},
        {TCloseAction::caHide, false, true, false},
        {TCloseAction::caFree, true, false, true},
    };
    for (const TCase& c : cases) {
        QPointer<TTestForm> form = new TTestForm(&main, QStringLiteral("frmList"));
        form->Action = c.Action;
        form->AllowClose = c.AllowClose;
        form->Show();
        form->Close();
        ProcessMessages();
        EXPECT_EQ(form.isNull(), c.FreedAfter) << int(c.Action);
        if (form) {
            EXPECT_EQ(form->isVisible(), c.VisibleAfter) << int(c.Action);
            EXPECT_EQ(form->Closes, c.AllowClose ? 1 : 0);
            delete form;
        }
    }
    // A freed window is no longer found among the owned ones.
    EXPECT_EQ(main.FindOwnedForm(QStringLiteral("frmList")), nullptr);
}

TEST_F(FormTest, AWindowCanRefuseItsCloseBoxButStillClosesByCode)
{
    TTestForm form(nullptr, QStringLiteral("frmBusy"));
    form.SetCloseBoxAllowed(false);
    form.Show();
    QCloseEvent byUser;
    QCoreApplication::sendEvent(&form, &byUser);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Close());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FormTest, PlacementIsSavedUnderTheWindowNameAndRestoredOnFirstShow)
{
    const QString ini = TempPath(QStringLiteral("forms2.ini"));
    {
        TTestForm form(nullptr, QStringLiteral("frmJournalEntryOpen"));
        form.SetPlacementFile(ini);
        form.Show();
        form.setGeometry(40, 50, 410, 320);
        form.Close();
    }
    EXPECT_EQ(TIniFile(ini).ReadInteger(QStringLiteral("frmJournalEntryOpen"), QStringLiteral("Width"), 0),
              410);

    TTestForm again(nullptr, QStringLiteral("frmJournalEntryOpen"));
    again.SetPlacementFile(ini);
    again.Show();
    EXPECT_EQ(again.width(), 410);
    EXPECT_EQ(again.height(), 320);
}

TEST_F(FormTest, KeyPreviewSeesKeysBeforeTheFocusedControl)
{
    TTestForm form(nullptr, QStringLiteral("frmMsg"));
    auto* edit = new QLineEdit(&form);
    form.SetKeyPreview(true);
    form.Show();
    form.activateWindow();
    edit->setFocus();
    ProcessMessages();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &escape);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(target, &letter);
    EXPECT_EQ(form.PreviewedKeys, (QList<int>{Qt::Key_Escape, Qt::Key_A})); // once each
    if (target == edit) {
        EXPECT_EQ(edit->text(), QStringLiteral("a")); // unhandled keys go on to the control
    }
}

// A window's title is never cut by the title bar: not by its designed size, nor by a saved placement.
TEST_F(FormTest, TheTitleShowsWhole)
{
    const QString ini = TempPath(QStringLiteral("forms3.ini"));
    TIniFile(ini).WriteInteger(QStringLiteral("frmSmtp"), QStringLiteral("Width"), 150);
    for (const bool placed : {false, true}) {
        TTestForm form(nullptr, QStringLiteral("frmSmtp"));
        if (placed)
            form.SetPlacementFile(ini);
        form.SetCaption(QStringLiteral("SMTP server settings"));
        // The title bar shows the program's name after the window's title.
        const int alone = WindowTitleWholeWidth(form);
        QApplication::setApplicationDisplayName(QStringLiteral("Accounting for small and medium companies"));
        EXPECT_GT(WindowTitleWholeWidth(form), alone);
        form.resize(150, 200);
        form.Show();
        EXPECT_GE(form.width(), WindowTitleWholeWidth(form)) << placed;
        form.Close();
        QApplication::setApplicationDisplayName(QString());
    }
}

// A window brought to the front while a modal window runs (a document opened from a modal list)
// takes typing; when the modal window goes it is its owner's again. A window under its own modal
// window (the owner of a dialog) stays behind it.
TEST_F(FormTest, AWindowBroughtUpFromAModalWindowIsUsable)
{
    TTestForm main(nullptr, QStringLiteral("frmMainLike"));
    main.Show();
    TTestForm document(&main, QStringLiteral("frmDocumentLike"));
    auto* field = new QLineEdit(&document);
    document.Show();
    field->setFocus();
    QWindow* owner = document.windowHandle()->transientParent();
    TTestForm list(&main, QStringLiteral("frmListLike"));
    list.setWindowModality(Qt::ApplicationModal);
    list.Show();
    ASSERT_EQ(QApplication::activeModalWidget(), &list);

    QTest::keyClick(document.windowHandle(), '1');
    EXPECT_EQ(field->text(), QString()); // blocked, as the modal list wants
    document.BringToFront();
    QTest::keyClick(document.windowHandle(), '2');
    QTest::keyClick(document.windowHandle(), '4');
    EXPECT_EQ(field->text(), QStringLiteral("24"));
    EXPECT_EQ(document.windowHandle()->transientParent(), list.windowHandle());

    main.BringToFront(); // the list's owner: not made the list's own (a loop)
    EXPECT_EQ(main.windowHandle()->transientParent(), nullptr);

    list.hide();
    list.setWindowModality(Qt::NonModal);
    EXPECT_EQ(document.windowHandle()->transientParent(), owner);
}

// Switching the close box or the stay-on-top flag makes the platform window anew: the window stays
// where it was.
TEST_F(FormTest, AWindowKeepsItsPlaceWhenItsCloseBoxOrStayOnTopIsSwitched)
{
    TTestForm form(nullptr, QStringLiteral("frmSwitched"));
    form.Show();
    const QRect placed(60, 70, 320, 240);
    form.setGeometry(placed);
    form.SetCloseBoxAllowed(false);
    EXPECT_EQ(form.geometry(), placed);
    form.SetCloseBoxAllowed(true);
    form.SetStayOnTop(true);
    EXPECT_EQ(form.geometry(), placed);
    EXPECT_TRUE(form.isVisible());
}
