/*
 * Implements the helpers both data windows use on SubjectForm.ui: setting the form up, deleting
 * unused controls, placeholder hints, loading texts without cutting them, mapping the key type box
 * to a KeyType, and reading or filling the five subject boxes together.
 */
#include "gui/SubjectForm.h"

#include "ui_SubjectForm.h"

#include <QComboBox>
#include <QLineEdit>

namespace SubjectForm {

std::unique_ptr<Ui::SubjectForm> setUp(QWidget* window)
{
    auto form = std::make_unique<Ui::SubjectForm>();
    form->setupUi(window);
    // Each item shows the key type's label and stores its name as item data, which chosenKeyType
    // and showKeyType look up.
    for (const KeyType& keyType : KeyTypes::offered())
        form->keyTypeBox->addItem(keyType.label(), keyType.name());
    // The width fits four wide characters, and the days box below fits six digits, plus a 12-pixel
    // margin.
    form->countryBox->setMaximumWidth(
        form->countryBox->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    form->daysBox->setMaximumWidth(form->daysBox->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    return form;
}

void drop(const QList<QWidget*>& unused)
{
    for (QWidget* control : unused)
        delete control;
}

void showHints(const QList<Hint>& hints)
{
    for (const Hint& hint : hints)
        hint.box->setPlaceholderText(hint.text);
}

void fill(QLineEdit* box, const QString& text, int designLimit)
{
    // With a design limit of 2, a loaded text of 3 characters raises the limit to 3 so the whole
    // text shows, while an empty text keeps the limit at 2.
    box->setMaxLength(qMax(designLimit, int(text.size())));
    box->setText(text);
}

KeyType chosenKeyType(const QComboBox* box)
{
    // Item data that names no known type falls back to the first offered key type.
    return KeyTypes::fromName(box->currentData().toString()).value_or(KeyTypes::offered().constFirst());
}

// findData gives -1 for a type not in the box, which leaves no item selected.
void showKeyType(QComboBox* box, const KeyType& keyType) { box->setCurrentIndex(box->findData(keyType.name())); }

SubjectBoxes::SubjectBoxes(const Ui::SubjectForm& form)
    : countryBox(form.countryBox)
    , companyBox(form.companyBox)
    , departmentBox(form.departmentBox)
    , commonNameBox(form.commonNameBox)
    , emailBox(form.emailBox)
{
}

SubjectFields SubjectBoxes::read() const
{
    return { countryBox->text(), companyBox->text(), departmentBox->text(), commonNameBox->text(), emailBox->text() };
}

void SubjectBoxes::show(const SubjectFields& fields) const
{
    fill(countryBox, fields.country, 2);
    fill(companyBox, fields.organization);
    fill(departmentBox, fields.unit);
    fill(commonNameBox, fields.commonName);
    fill(emailBox, fields.email);
}

} // namespace SubjectForm
