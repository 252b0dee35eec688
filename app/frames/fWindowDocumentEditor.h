#pragma once
// The dispatch's editor for a long-lived document window (an invoice, a bill, a bank payment): the
// window is made on first use with the main window as owner and sets its own global pointer; its
// list window likewise. What differs between the documents (the refresh after a move from outside,
// New and Open, the company change) stays with each document's editor.

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "platform/ui/uForm.h"

template <class TWindow, class TList> class TWindowDocumentEditor : public TDocumentEditor {
public:
    TWindowDocumentEditor(TWindow*& window, TList*& list) : FWindow(window), FList(list) {}

    TWindow& Window() const
    {
        if (!FWindow)
            new TWindow(frmMain);
        return *FWindow;
    }
    bool Busy() const override { return Window().Editing(); }
    void Show() override { Window().Show(); }
    bool Minimized() const override { return Window().WindowState() == TWindowState::wsMinimized; }
    void Restore() override { Window().SetWindowState(TWindowState::wsNormal); }
    void BringToFront() override { Window().BringToFront(); }
    void ClearListFilter() override
    {
        if (FList)
            FList->ClearGridFilter();
    }
    bool Locate(int batchId) override { return Window().LocateBatch(batchId); }
    void SetPrevNext() override { Window().SetPrevNext(); }
    bool AnyVisible() const override
    {
        return (FWindow && FWindow->isVisible()) || (FList && FList->isVisible());
    }

protected:
    TWindow*& FWindow;
    TList*& FList;
};
