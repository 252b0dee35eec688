#pragma once
// The row of buttons at the foot of the mailing windows: right-aligned, each named for its handler.

#include <QBoxLayout>
#include <QPushButton>
#include <initializer_list>
#include <utility>
#include <vector>

// Adds the buttons (object name, caption) in order below the layout's content; answers them in order.
inline std::vector<QPushButton*>
AddMailingButtons(QWidget* window, QBoxLayout* layout,
                  std::initializer_list<std::pair<const char*, QString>> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    std::vector<QPushButton*> made;
    for (const auto& [name, caption] : buttons) {
        auto* button = new QPushButton(caption, window);
        button->setObjectName(QLatin1String(name));
        row->addWidget(button);
        made.push_back(button);
    }
    layout->addLayout(row);
    return made;
}

// The window's help: the button (tagged, so the window's translation reaches its caption) and F1 both
// open the help topic.
void AddMailingHelp(QWidget* window, QPushButton* button, const QString& topic);
