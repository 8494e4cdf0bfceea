#pragma once

#include <QLabel>

// A label that reports clicks: the logo and the two link labels of the main window.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
