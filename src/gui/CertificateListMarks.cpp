/*
 * Paints the marks of the certificate list. For each row the delegate reads the standing the model
 * gives under StandingRole. Ending-soon, expired and revoked rows get an icon, a background colour
 * and black text in the style option. All other standings keep the default look, but they still
 * reserve room for the icon.
 */
#include "gui/CertificateListMarks.h"

#include "core/database/CertificateListModel.h"

#include <QApplication>
#include <QStyle>

CertificateListMarks::CertificateListMarks(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_endingSoonIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
    , m_endedIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical))
    , m_revokedIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton))
{
}

void CertificateListMarks::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The decoration is set before the switch, for every row, so unmarked rows keep the same
    // indent as rows with an icon.
    option->features |= QStyleOptionViewItem::HasDecoration;
    using Standing = CertificateListModel::Standing;
    QColor background;
    switch (Standing(index.data(CertificateListModel::StandingRole).toInt())) {
    case Standing::EndingSoon:
        option->icon = m_endingSoonIcon;
        background = QColor(0xff, 0xf0, 0xb3); // amber
        break;
    case Standing::Expired:
        option->icon = m_endedIcon;
        background = QColor(0xf8, 0xd0, 0xd0); // red
        break;
    case Standing::Revoked:
        option->icon = m_revokedIcon;
        background = QColor(0xe0, 0xe0, 0xe0); // grey
        break;
    case Standing::Valid:
    case Standing::Suspended:
    case Standing::Other:
        // Valid, suspended and other rows leave here with no icon, no background and their normal
        // text colour.
        return;
    }
    // Dark text on the light mark, whatever the desktop's colours.
    option->backgroundBrush = background;
    // Black text stays readable on the light backgrounds set above, even under a dark desktop
    // palette.
    option->palette.setColor(QPalette::Text, Qt::black);
}
