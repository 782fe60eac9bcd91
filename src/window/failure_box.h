// The program's one failure display: a modal error box captioned with the application title.
#pragma once

#include <QString>

// Shows `text` in a message box with the stop icon and one OK button, modal for the whole program,
// captioned with QApplication::applicationName() (the application title). Returns after OK.
void showFailureBox(const QString& text);
