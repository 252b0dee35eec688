/*
 * Wires one shared handler to both a mailing window's help button and its F1 key.
 */
#include "mailing/fMailingButtons.h"

#include "app/fWindowRoutines.h"
#include "app/uMainRoutines.h"
#include "platform/ui/uUi.h"

void AddMailingHelp(QWidget* window, QPushButton* button, const QString& topic)
{
    SetTag(button, 1);
    const auto help = [topic] { ShowHelpTopic(topic); };
    QObject::connect(button, &QPushButton::clicked, window, help);
    AddHelpKey(window, help);
}
