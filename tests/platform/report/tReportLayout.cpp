// Layout files: round trip, handlers bound by name, and refused files.

#include "tReportFixture.h"

#include "platform/report/uReportLayout.h"

#include <QFile>

namespace {

// Handlers as an invoice window would register them.
struct THandlers {
    // The headerAfterGenerate entry captures this, so a copy of the registry still points at this
    // object. THandlers must therefore stay where it is and outlive the reports bound to it.
    TppEventRegistry Registry;
    // Grows by one per pass: rendering a report with TwoPass set adds 2.
    int HeaderCalls = 0;
    THandlers()
    {
        // The cast is unchecked, so this may be bound to band events and nothing else. The label
        // is looked up by name and used without a null check, so the report must contain
        // lblInvoicenr.
        Registry.Notify[QStringLiteral("headerAfterGenerate")] = [this](TppObject* sender) {
            ++HeaderCalls;
            auto* band = static_cast<TppBand*>(sender);
            band->Report()->FindComponent(QStringLiteral("lblInvoicenr"))->Text =
                QStringLiteral("Invoice No.  1001");
        };
        // Edits the text in place through the reference: "first" is printed as "FIRST".
        Registry.Text[QStringLiteral("upperText")] = [](TppObject*, QString& text) { text = text.toUpper(); };
        // Gives the region of the current line as the break key. It goes through MainReport
        // because the pipeline is registered there under the name Lines.
        Registry.Text[QStringLiteral("byRegion")] = [](TppObject* sender, QString& key) {
            auto* g = static_cast<TppGroup*>(sender);
            key = g->Report()
                      ->MainReport()
                      ->Pipeline(QStringLiteral("Lines"))
                      ->Field(QStringLiteral("REGION"))
                      ->AsString();
        };
        // Doubles the current AMOUNT: 1.5 becomes 3, which clcDouble prints as "3.0" through its
        // "0.0" format.
        Registry.Calc[QStringLiteral("calcDouble")] = [](TppObject* sender, QVariant& value) {
            auto* c = static_cast<TppComponent*>(sender);
            value = c->Band()
                        ->Report()
                        ->MainReport()
                        ->Pipeline(QStringLiteral("Lines"))
                        ->Field(QStringLiteral("AMOUNT"))
                        ->AsFloat() *
                    2;
        };
    }
};

// Sets one or more properties on many kinds of component, so that a round trip has something to
// lose. Handlers are given twice, as a function and as a name: the function makes this report work
// without a layout, and the name is what loading looks up in a registry. Setting one without the
// other would break either the built report or the loaded one.
void BuildEverything(TppReport& r, THandlers& h)
{
    r.SetName(QStringLiteral("Invoice"));
    // A5 is 148 by 210 mm, so in landscape the width is 210, which the round trip checks after
    // loading.
    r.Page.SetPaper(QStringLiteral("A5"), TppOrientation::Landscape);
    r.Page.MarginLeft = 10;
    // The page footer prints the page count, and the round trip test relies on the header handler
    // running twice per rendering.
    r.TwoPass = true;
    r.DataPipeline = QStringLiteral("Lines");
    TppBand* title = r.Title();
    title->Height = 30;
    title->SetName(QStringLiteral("header"));
    title->SetEvent(ppEvents::AfterGenerate, h.Registry.Notify[QStringLiteral("headerAfterGenerate")]);
    title->HandlerNames[ppEvents::AfterGenerate] = QStringLiteral("headerAfterGenerate");
    TppComponent* nr =
        title->AddLabel(QStringLiteral("lblInvoicenr"), QStringLiteral("placeholder"), 0, 0, 80, 6);
    nr->Font.Size = 12;
    nr->Font.Bold = true;
    // Three different channel values, so that swapped channels would show up in the comparison
    // after loading.
    nr->Font.Color = QColor(0x11, 0x22, 0x33);
    nr->Tag = 7;
    // The picture exists in memory alone, so the layout has to carry its pixels. Its 8 by 4 shape
    // has the same 2:1 ratio as the 30 by 15 mm component.
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    TppComponent* img = title->Add(TppComponentKind::Image, QStringLiteral("ppImage1"), 120, 0, 30, 15);
    img->Picture = logo;
    img->ImageStretch = true;
    TppComponent* box = title->Add(TppComponentKind::CheckBox, QStringLiteral("chk61"), 100, 0, 4, 4);
    box->Checked = true;
    title->Add(TppComponentKind::Shape, QStringLiteral("shpBox"), 0, 20, 60, 8)->ShapeType =
        TppShapeType::RoundRect;
    title->AddLine(QStringLiteral("ppLine1"), 0, 29, 150)->PenColor = QColor(Qt::gray);
    TppComponent* memo = title->Add(TppComponentKind::Memo, QStringLiteral("memNotes"), 70, 10, 40, 5);
    memo->Text = QStringLiteral("Notes that wrap over more than one line of the memo");

    TppGroup* g = r.AddGroup(QStringLiteral("grpRegion"));
    // For a group the name goes into a field of its own, not into HandlerNames.
    g->BreakHandlerName = QStringLiteral("byRegion");
    g->OnGetBreakValue = h.Registry.Text[QStringLiteral("byRegion")];
    g->KeepTogether = true;
    g->ReprintHeader = true;
    g->Header()->Height = 6;
    g->Header()->AddDBText(QStringLiteral("txtRegion"), QStringLiteral("Lines"), QStringLiteral("REGION"), 0,
                           0, 40);
    g->Footer()->Height = 6;
    TppComponent* sum =
        g->Footer()->Add(TppComponentKind::DBCalc, QStringLiteral("sumRegion"), 100, 0, 30, 5);
    sum->DataPipeline = QStringLiteral("Lines");
    sum->DataField = QStringLiteral("AMOUNT");
    sum->ResetGroup = QStringLiteral("grpRegion");
    sum->DisplayFormat = QStringLiteral("0.00");
    sum->Alignment = TppAlignment::Right;

    r.Detail()->Height = 5;
    TppComponent* memoText = r.Detail()->AddDBText(QStringLiteral("txtMemo"), QStringLiteral("Lines"),
                                                   QStringLiteral("MEMO"), 0, 0, 60);
    memoText->SetTextEvent(ppEvents::OnGetText, h.Registry.Text[QStringLiteral("upperText")]);
    memoText->HandlerNames[ppEvents::OnGetText] = QStringLiteral("upperText");
    memoText->DrillDown = true;
    TppComponent* calc = r.Detail()->Add(TppComponentKind::Calc, QStringLiteral("clcDouble"), 70, 0, 30, 5);
    calc->SetCalcEvent(ppEvents::OnCalc, h.Registry.Calc[QStringLiteral("calcDouble")]);
    calc->HandlerNames[ppEvents::OnCalc] = QStringLiteral("calcDouble");
    calc->DisplayFormat = QStringLiteral("0.0");
    TppComponent* date = r.Detail()->AddDBText(QStringLiteral("txtDate"), QStringLiteral("Lines"),
                                               QStringLiteral("DOCDATE"), 110, 0, 30);
    date->DisplayFormat = QStringLiteral("dd.mm.yyyy");
    // The child report is collapsed but still holds a label, so loading has to restore both the
    // flag and the contents.
    TppChildReport* sub = r.Detail()->AddSubReport(QStringLiteral("subNone"), QStringLiteral("Lines"), 5);
    sub->Style = TppSubReportStyle::Child;
    sub->ExpandAll = false;
    sub->Detail()->AddLabel(QStringLiteral("lblSub"), QStringLiteral("sub"), 0, 0, 10);

    r.PageFooter()->Height = 8;
    TppComponent* page =
        r.PageFooter()->Add(TppComponentKind::SystemVariable, QStringLiteral("varPage"), 100, 2, 40, 5);
    // %1 takes the page number and %2 the page count, so a single page prints "Lk 1 / 1".
    page->VarType = TppSysVar::PageNoDesc;
    page->DisplayFormat = QStringLiteral("Lk %1 / %2");
    TppComponent* printed =
        r.PageFooter()->Add(TppComponentKind::SystemVariable, QStringLiteral("varDate"), 0, 2, 40, 5);
    // The fixture fixes the clock at 31 March 2026, 10:15, which makes this text predictable. In
    // the format mm is the month and nn the minutes.
    printed->VarType = TppSysVar::PrintDateTime;
    printed->DisplayFormat = QStringLiteral("dd.mm.yyyy hh:nn");
}

// Each call renders the report afresh, so the handlers run again and HeaderCalls grows.
std::vector<QStringList> Rendered(TppReport& r)
{
    std::vector<QStringList> texts;
    for (const auto& p : RenderReport(r))
        texts.push_back(p.Texts());
    return texts;
}

} // namespace

TEST_F(TReportTest, LayoutRoundTripGivesTheSameReportAndText)
{
    // The two North lines stand together, because a group breaks whenever the key changes from one
    // line to the next. The table is declared before the reports that point to it, so it is
    // destroyed after them.
    auto lines =
        MakeLines(QStringLiteral("RPT_LAYOUT"),
                  {{"North", "1", "first", 1.5}, {"North", "1", "second", 2}, {"South", "1", "third", 4}});
    THandlers h;
    TppReport built;
    built.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildEverything(built, h);
    const auto builtTexts = Rendered(built);
    ASSERT_EQ(builtTexts.size(), 1u);
    EXPECT_TRUE(builtTexts[0].contains(QStringLiteral("Invoice No.  1001")));
    EXPECT_TRUE(builtTexts[0].contains(QStringLiteral("FIRST")));
    EXPECT_TRUE(builtTexts[0].contains(QStringLiteral("3.0")));
    EXPECT_TRUE(builtTexts[0].contains(QStringLiteral("3.50")));
    EXPECT_TRUE(builtTexts[0].contains(QStringLiteral("Lk 1 / 1")));
    EXPECT_TRUE(builtTexts[0].contains(QStringLiteral("31.03.2026 10:15")));

    const QString file = TempPath(QStringLiteral("invoice.rtm"));
    SaveReportLayout(built, file);
    TppReport loaded;
    // The pipeline has to be registered before loading, since a layout that names an unknown one
    // is refused.
    loaded.AddPipeline(QStringLiteral("Lines"), lines.get());
    // Drops the calls made while rendering the built report, so that the count below covers the
    // loaded one alone.
    h.HeaderCalls = 0;
    LoadReportLayout(loaded, file, h.Registry);
    // Equal layout texts cannot reveal a property that saving leaves out, hence the comparison of
    // rendered texts and the checks of single properties that follow.
    EXPECT_EQ(ReportLayoutText(loaded), ReportLayoutText(built));
    EXPECT_EQ(Rendered(loaded), builtTexts);
    EXPECT_EQ(h.HeaderCalls, 2) << "the bound handler ran once in each of the two passes";

    // What the program reaches by name came back as it was.
    EXPECT_EQ(loaded.Page.PaperWidth, 210);
    EXPECT_EQ(loaded.FindComponent(QStringLiteral("lblInvoicenr"))->Tag, 7);
    EXPECT_EQ(loaded.FindComponent(QStringLiteral("lblInvoicenr"))->Font.Color, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(loaded.FindComponent(QStringLiteral("ppImage1"))->Picture.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(loaded.FindComponent(QStringLiteral("subNone"))->SubReport()->ExpandAll);
    EXPECT_NE(loaded.FindComponent(QStringLiteral("lblSub")), nullptr);
    EXPECT_EQ(loaded.FindBandByName(QStringLiteral("header")), loaded.FindBand(TppBandType::Title));
}

TEST_F(TReportTest, LayoutFilesThatCannotBeUsedAreRefusedAndChangeNothing)
{
    auto lines = MakeLines(QStringLiteral("RPT_BADLAYOUT"), {{"", "1", "x", 1}});
    THandlers h;
    TppReport source;
    source.AddPipeline(QStringLiteral("Lines"), lines.get());
    BuildEverything(source, h);
    // The cases below edit this text by exact match, including the space after each colon. If the
    // writer's spacing changed, the replacements would do nothing and the layouts would load
    // without the expected error.
    const QByteArray good = ReportLayoutText(source);

    const struct {
        const char* What;
        QByteArray Text;
        // The missing handler case pairs the unchanged text with an empty registry, so the names
        // in the layout cannot be resolved.
        TppEventRegistry Registry;
    } cases[] = {
        {"not JSON", "{ not a layout", h.Registry},
        {"another format", R"({"format":"something","version":1,"report":{}})", h.Registry},
        {"newer version", QByteArray(good).replace("\"version\": 1", "\"version\": 2"), h.Registry},
        {"unknown kind", QByteArray(good).replace("\"kind\": \"memo\"", "\"kind\": \"chart\""), h.Registry},
        {"missing handler", good, TppEventRegistry{}},
        {"unknown pipeline", QByteArray(good).replace("\"pipeline\": \"Lines\"", "\"pipeline\": \"Other\""),
         h.Registry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TppReport target;
        target.AddPipeline(QStringLiteral("Lines"), lines.get());
        // Stands for the contents a report had before loading. A loader that cleared the report
        // before checking the whole layout would lose this label.
        target.Title()->AddLabel(QStringLiteral("lblKept"), QStringLiteral("kept"), 0, 0, 10);
        EXPECT_THROW(LoadReportLayoutText(target, c.Text, c.Registry), EReportError);
        EXPECT_NE(target.FindComponent(QStringLiteral("lblKept")), nullptr);
    }
    // A file that cannot be opened raises EInOutError, while unusable contents raise EReportError.
    TppReport target;
    EXPECT_THROW(LoadReportLayout(target, TempPath(QStringLiteral("missing.rtm"))), EInOutError);
}
