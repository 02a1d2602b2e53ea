#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a knob that sits right while on.
class TSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TSwitch(QWidget *AParent = nullptr);
    QSize sizeHint() const override { return QSize(40, 20); }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
};
