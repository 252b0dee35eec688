#pragma once
// The side panels of the layout designer: the properties of the selected components or band, and
// the field list of the report's pipelines, from which a field is dragged onto a band.

#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <vector>

class QFormLayout;
class TppComponent;
class TppDesigner;
class TppReport;

// Every editor applies its value to all selected components (or to the selected band) as one
// step of undo; Refresh shows the values of the first selected component and only the rows its
// kind has.
class TppPropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit TppPropertyPanel(TppDesigner* designer);
    void Refresh();

private:
    void AddRow(const QString& caption, QWidget* editor, std::function<void()> load,
                std::function<bool()> shown);
    void AddNumber(const char* name, const QString& caption, double min, double max,
                   std::function<double()> get, std::function<void(double)> set, std::function<bool()> shown);
    void AddCheck(const char* name, const QString& caption, std::function<bool()> get,
                  std::function<void(bool)> set, std::function<bool()> shown);
    void AddText(const char* name, const QString& caption, std::function<QString()> get,
                 std::function<void(const QString&)> set, std::function<bool()> shown);
    // A fixed list of choices; the value is the index.
    void AddChoice(const char* name, const QString& caption, const QStringList& items,
                   std::function<int()> get, std::function<void(int)> set, std::function<bool()> shown);
    // Rows of a value of the selected components, reached by reference.
    void CompNumber(const char* name, const QString& caption, double min, double max,
                    double& (*field)(TppComponent&), std::function<bool()> shown);
    void CompCheck(const char* name, const QString& caption, bool& (*field)(TppComponent&),
                   std::function<bool()> shown);
    void CompText(const char* name, const QString& caption, QString& (*field)(TppComponent&),
                  std::function<bool()> shown);
    template <typename E>
    void CompChoice(const char* name, const QString& caption, const QStringList& items,
                    E& (*field)(TppComponent&), std::function<bool()> shown);
    void BuildDataRows();

    TppDesigner* FDesigner;
    QFormLayout* FForm;
    std::vector<std::function<void()>> FLoads;
    std::vector<std::pair<QWidget*, std::function<bool()>>> FShown;
};

// The pipelines of the report with their fields; a field dragged from here carries
// ppFieldMimeType.
class TppFieldList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TppFieldList(QWidget* parent = nullptr);
    void Fill(const TppReport* report);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
};
