/*
 * Small builders and helpers shared by the two data windows: named labels, boxes and buttons;
 * copying the five subject values between a SubjectFields and the boxes; and reporting a save
 * result. fill sets a box's limit before its text so that a stored value is never shortened.
 */
#include "FormParts.h"

#include "ui/Toolkit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace FormParts {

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
    // The limit is set before the text because QLineEdit cuts setText to the current maxLength.
    // The default noLimit equals QLineEdit's own default of 32767.
    b->setMaxLength(maxLength);
    b->setText(text);
    return b;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Without auto-default, Enter is not taken by whichever button has focus; the windows route
    // Enter through Accessibility instead.
    b->setAutoDefault(false);
    return b;
}

void fill(QLineEdit* box, const QString& text, int designLimit)
{
    // For example, a stored country "GBR" with limit 2 sets the limit to 3 and shows all three
    // letters, while a two-letter code keeps the limit at 2.
    box->setMaxLength(qMax(designLimit, int(text.size())));
    box->setText(text);
}

SubjectFields SubjectBoxes::read() const
{
    // The brace order follows the SubjectFields members: country, organization, unit, commonName,
    // email.
    return { Text2->text(), Text4->text(), Text6->text(), Text8->text(), Text10->text() };
}

void SubjectBoxes::show(const SubjectFields& fields) const
{
    fill(Text2, fields.country, 2);
    fill(Text4, fields.organization);
    fill(Text6, fields.unit);
    fill(Text8, fields.commonName);
    fill(Text10, fields.email);
}

void showOutcome(Toolkit& toolkit, const Module1::SaveResult& result)
{
    switch (result.outcome) {
    case Module1::SaveOutcome::Saved:
        toolkit.messageBox(QStringLiteral("Configuration saved !"), MsgBox::Information,
            QStringLiteral("Save Configuration"));
        break;
    case Module1::SaveOutcome::RequiredFieldMissing:
        toolkit.messageBox(QStringLiteral("Please insert all the required fields !"), MsgBox::Error,
            QStringLiteral("Input Data"));
        break;
    case Module1::SaveOutcome::Refused:
        toolkit.messageBox(result.refusal, MsgBox::Error, QStringLiteral("Input Data"));
        break;
    }
}

} // namespace FormParts
