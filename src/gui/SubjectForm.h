#pragma once

#include "core/config/KeyTypes.h"
#include "core/config/SubjectFields.h"

#include <QList>
#include <QString>

#include <memory>

class QComboBox;
class QLineEdit;
class QWidget;
namespace Ui {
class SubjectForm;
}

// The one form of the two data windows (SubjectForm.ui): the subject rows, the alternative names
// (certificate data only), the key type, the CA's kind, validity, revocation addresses and name
// constraints (CA data only), and the buttons of both. Each window sets the form up on itself and
// drops the rows and buttons it does not have; the rest of this file is what both do with the form.
namespace SubjectForm {

// The longest text a box takes when the window sets none.
inline constexpr int noLimit = 32767;

// Lays the form out on `window`: the key type box filled, the country and days boxes as wide as they
// need to be.
std::unique_ptr<Ui::SubjectForm> setUp(QWidget* window);
// Deletes the controls of `unused` from the form: the rows and buttons the window does not have. The
// form keeps no room for them.
void drop(const QList<QWidget*>& unused);

// Empty boxes that show a hint in grey until something is typed: an example, never a value.
struct Hint {
    QLineEdit* box;
    QString text;
};
void showHints(const QList<Hint>& hints);

// Puts a loaded text into a box. The box's limit holds for typing only: a longer text from the file
// is shown whole (and so saved whole), never cut to the limit.
void fill(QLineEdit* box, const QString& text, int designLimit = noLimit);

// The kind the key type box shows, and the box showing a kind.
KeyType chosenKeyType(const QComboBox* box);
void showKeyType(QComboBox* box, const KeyType& keyType);

// The five subject boxes, which both windows name alike: countryBox (country), companyBox (company),
// departmentBox (department), commonNameBox (common name), emailBox (e-mail address).
struct SubjectBoxes {
    explicit SubjectBoxes(const Ui::SubjectForm& form);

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
