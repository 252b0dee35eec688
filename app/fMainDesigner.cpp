// The main window's report designer: one designer window for the run, shown modally over the
// report a window hands to it (an invoice layout being edited or made from a template).

#include "app/fMain.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "platform/report/fReportDesigner.h"

TppDesigner* TfrmMain::RepDesigner()
{
    if (!FRepDesigner) {
        FRepDesigner = new TppDesigner(this);
        FRepDesigner->OnShow = [this](TppDesigner*) { RepDesignerShow(); };
        // A changed layout asks as every window of the program does.
        FRepDesigner->SaveQuestion = [] {
            return AskToSaveChanges([](const QString& text) {
                return Data ? Data->TranslateText(text, QStringLiteral("IB")) : text;
            });
        };
    }
    return FRepDesigner;
}

int TfrmMain::ShowRepDesigner(TppReport& report, const QString& fileName, bool saveAndClose,
                              const TppEventRegistry* handlers)
{
    TppDesigner* designer = RepDesigner();
    designer->SetReport(&report, fileName, handlers ? *handlers : TppEventRegistry{});
    designer->SetSaveAndCloseMode(saveAndClose);
    // The designer lets go of the report and of the mode however the showing ends; the report may
    // not outlive the caller.
    struct TDone {
        TppDesigner* Designer;
        ~TDone()
        {
            Designer->SetSaveAndCloseMode(false);
            Designer->SetReport(nullptr, {});
        }
    } done{designer};
    return designer->ShowModal();
}

void TfrmMain::RepDesignerShow()
{
    if (FRepDesignerShown)
        return;
    FRepDesignerShown = true;
    try {
        AddHelpKey(FRepDesigner, [this] { ShowHelpTopic(QStringLiteral("118")); });
    } catch (...) { // the help key is a convenience; the designer works without it
    }
}
