#pragma once
// The dispatch's editor for a window on the document window frame (fDocumentWindow.h): after a move
// from outside (the main window's open by batch) it shows the document and its place in the list,
// and the next showing after a company change reads the list again and shows the newest document.

#include "app/frames/fWindowDocumentEditor.h"

template <class TWindow, class TList>
class TDocumentWindowEditor : public TWindowDocumentEditor<TWindow, TList> {
public:
    using TWindowDocumentEditor<TWindow, TList>::TWindowDocumentEditor;
    void Refresh() override
    {
        if (this->Window().Editing())
            return;
        this->Window().ShowDocument();
        this->Window().SetPrevNext();
    }
    void ClearListReloadFlag() override
    {
        if (this->FWindow)
            this->FWindow->State.FirstShowDone = false;
    }
};
