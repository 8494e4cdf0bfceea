#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

// Marks the rows of the certificate list that need the user's eye, without touching their text: a
// certificate that ends soon, has expired or was revoked gets a coloured background and an icon of
// its own shape, so colour is never the only cue. The row's tooltip and accessible description (from
// the model) say the same in words. Every row keeps room for the icon, so the rows stay uniform.
class CertificateListMarks : public QStyledItemDelegate {
public:
    explicit CertificateListMarks(QObject* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QIcon m_endingSoonIcon;
    QIcon m_endedIcon;
    QIcon m_revokedIcon;
};
