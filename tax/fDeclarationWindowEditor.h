#pragma once
// What the Estonian/Finnish and the Polish declaration windows share: the dispatch's editor of a
// long-lived declaration window (made on first use while a company is open; the window sets its own
// global pointer) and the tool bar buttons of their bars. Locating and refreshing differ per window.

#include "app/fMainCommands.h"
#include "app/uData.h"

#include <QBoxLayout>
#include <QToolButton>
#include <functional>

template <class TWindow> class TDeclarationWindowEditor : public TDocumentEditor {
public:
    explicit TDeclarationWindowEditor(TWindow*& window) : FWindow(window) {}

    TWindow* Window() const
    {
        if (!FWindow && Data && Data->database)
            new TWindow(nullptr);
        return FWindow;
    }
    bool Busy() const override { return FWindow && FWindow->Editing(); }
    void Show() override
    {
        if (TWindow* w = Window())
            w->Show();
    }
    bool Minimized() const override { return FWindow && FWindow->isMinimized(); }
    void Restore() override
    {
        if (FWindow)
            FWindow->showNormal();
    }
    void BringToFront() override
    {
        if (FWindow)
            FWindow->BringToFront();
    }
    void ClearListFilter() override {}
    void SetPrevNext() override
    {
        if (FWindow)
            FWindow->SetPrevNext();
    }
    bool AnyVisible() const override { return FWindow && (FWindow->Visible() || FWindow->List().Visible()); }

private:
    TWindow*& FWindow;
};

// A tool bar button named `name` at the end of `bar` that runs `handler` when clicked.
inline QToolButton* DeclarationBarButton(QWidget* parent, QBoxLayout* bar, const char* name,
                                         const QString& text, std::function<void()> handler)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    QObject::connect(button, &QToolButton::clicked, parent, [handler] { handler(); });
    bar->addWidget(button);
    return button;
}
