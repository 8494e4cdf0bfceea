#pragma once

#include "core/config/ConfWrite.h"
#include "core/config/KeyTypes.h"
#include "core/config/SubjectFields.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class Toolkit;

// Pieces shared by the two data windows.
namespace SubjectForm {

// The longest text a box takes when the window sets none.
inline constexpr int noLimit = 32767;

QLabel* label(QWidget* parent, const char* name, const QString& caption);
QLineEdit* box(QWidget* parent, const char* name, const QString& text, int maxLength = noLimit);
// An empty box that shows `hint` in grey until something is typed: an example, never a value.
QLineEdit* hintedBox(QWidget* parent, const char* name, const QString& hint, int maxLength = noLimit);
QPushButton* button(QWidget* parent, const char* name, const QString& caption);

// Puts a loaded text into a box. The box's limit holds for typing only: a longer text from the file
// is shown whole (and so saved whole), never cut to the limit.
void fill(QLineEdit* box, const QString& text, int designLimit = noLimit);

// The key type box: the offered kinds, RSA 2048 chosen.
QComboBox* keyTypeBox(QWidget* parent);
// The kind the box shows, and the box showing a kind.
KeyType chosenKeyType(const QComboBox* box);
void showKeyType(QComboBox* box, const KeyType& keyType);

// The five subject boxes, which both windows name alike: countryBox (country), companyBox (company),
// departmentBox (department), commonNameBox (common name), emailBox (e-mail address).
struct SubjectBoxes {
    QLineEdit* countryBox;
    QLineEdit* companyBox;
    QLineEdit* departmentBox;
    QLineEdit* commonNameBox;
    QLineEdit* emailBox;

    SubjectFields read() const;
    // Fills the boxes (see fill(); the country box keeps its design limit of two for typing).
    void show(const SubjectFields& fields) const;
};

} // namespace SubjectForm
