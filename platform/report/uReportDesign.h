#pragma once
// What the layout designer does to a layout, apart from its window: the history of edits (undo and
// redo as whole layout texts), the grid, aligning and sizing a selection, new components with
// unique names, and the picture of a component at design time.

#include "platform/report/uReportEngine.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <vector>

enum class TppAlign { Left, Right, Top, Bottom, HorzCenter, VertCenter };
enum class TppSameSize { Width, Height, Both };

// The position (mm) on the nearest grid line; a grid of 0 or less leaves it as it is.
double SnapToGrid(double mm, double grid);

// Aligns the components to the first of them (the anchor), or makes them its size.
void AlignComponents(const std::vector<TppComponent*>& components, TppAlign how);
void MakeSameSize(const std::vector<TppComponent*>& components, TppSameSize how);

// Every kind the renderer draws, in palette order; the palette's caption of a kind and the prefix
// of its new components' names ("Label", "DBText", ...).
const std::vector<TppComponentKind>& PaletteKinds();
QString KindCaption(TppComponentKind kind);
QString KindPrefix(TppComponentKind kind);

// The caption of a band in the designer: its name, or its kind ("Detail", "Group Header grpX").
QString BandCaption(const TppBand& band);

// A name that no component or band of the report has, without regard to case: the prefix and the
// lowest free number from 1.
QString UniqueComponentName(const TppReportBase& report, const QString& prefix);

// A new component of the kind with its top left corner at posMm in the band, in the size a
// designer starts with; a label shows its own name.
TppComponent* AddNewComponent(TppBand& band, TppComponentKind kind, QPointF posMm);

// What a component shows at design time where the printed text is not known yet: the field, the
// running total, the variable; labels and memos show their text.
QString DesignText(const TppComponent& c);
// The component drawn as the renderer draws it, with DesignText for its text and an outline where
// nothing would be seen (an image without picture, a sub-report); origin is the page position (mm)
// of the band's top left corner at the left margin.
std::vector<TppDrawCommand> DesignCommands(const TppComponent& c, QPointF origin);

// The edits of a report's layout, kept as layout texts. A change is recorded with the text from
// before it; Undo and Redo load a text back into the report, binding its handlers again from the
// registry given and from the handlers the report had when the history was made.
class TppLayoutHistory {
public:
    explicit TppLayoutHistory(TppReport& report, const TppEventRegistry& handlers = {});

    // The layout text now.
    QByteArray Snapshot() const;
    // After a change: records the text from before it and forgets what could be redone; false
    // (nothing recorded) when the layout did not change.
    bool Record(const QByteArray& before);
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    // Both do nothing when there is nothing to undo or redo.
    void Undo() { Step(FUndo, FRedo); }
    void Redo() { Step(FRedo, FUndo); }
    void Clear();
    // The handlers a layout text of the report is loaded with.
    const TppEventRegistry& Handlers() const { return FHandlers; }

private:
    // Loads the last text of one list, keeping the layout now on the other.
    void Step(std::vector<QByteArray>& from, std::vector<QByteArray>& to);

    TppReport& FReport;
    TppEventRegistry FHandlers;
    std::vector<QByteArray> FUndo, FRedo;
};
