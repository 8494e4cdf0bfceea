#pragma once

#include <QLabel>

// A label that reports clicks: the logo and the two link labels of the main window. When it takes the
// keyboard focus (setFocusPolicy), Enter and Space click it too and a focus frame shows where it is.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
