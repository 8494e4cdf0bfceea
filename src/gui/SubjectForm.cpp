#include "gui/SubjectForm.h"

#include "gui/Toolkit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace SubjectForm {

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* box(QWidget* parent, const char* name, const QString& text, int maxLength)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setMaxLength(maxLength);
    b->setText(text);
    return b;
}

QLineEdit* hintedBox(QWidget* parent, const char* name, const QString& hint, int maxLength)
{
    QLineEdit* b = box(parent, name, {}, maxLength);
    b->setPlaceholderText(hint);
    return b;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

void fill(QLineEdit* box, const QString& text, int designLimit)
{
    box->setMaxLength(qMax(designLimit, int(text.size())));
    box->setText(text);
}

QComboBox* keyTypeBox(QWidget* parent)
{
    auto* b = new QComboBox(parent);
    b->setObjectName(QStringLiteral("keyTypeBox"));
    for (const KeyType& keyType : KeyTypes::offered())
        b->addItem(keyType.label(), keyType.name());
    return b;
}

KeyType chosenKeyType(const QComboBox* box)
{
    return KeyTypes::fromName(box->currentData().toString()).value_or(KeyTypes::offered().constFirst());
}

void showKeyType(QComboBox* box, const KeyType& keyType) { box->setCurrentIndex(box->findData(keyType.name())); }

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
