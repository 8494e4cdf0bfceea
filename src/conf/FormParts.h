#pragma once

#include "ConfWrite.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class Toolkit;

// Pieces shared by the two data windows.
namespace FormParts {

// The longest text a box takes when the window sets none.
inline constexpr int noLimit = 32767;

QLabel* label(QWidget* parent, const char* name, const QString& caption);
QLineEdit* box(QWidget* parent, const char* name, const QString& text, int maxLength = noLimit);
QPushButton* button(QWidget* parent, const char* name, const QString& caption);

// Puts a loaded text into a box. The box's limit holds for typing only: a longer text from the file
// is shown whole (and so saved whole), never cut to the limit.
void fill(QLineEdit* box, const QString& text, int designLimit = noLimit);

// Shows a save refusal or success: "Please insert all the required fields !" or the refusal's text
// (title "Input Data", error icon), or "Configuration saved !" (title "Save Configuration",
// information icon).
void showOutcome(Toolkit& toolkit, const Module1::SaveResult& result);

} // namespace FormParts
