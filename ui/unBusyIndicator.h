#pragma once

#include <QWidget>

class QTimer;

// A small spinning arc that shows the program is waiting; it runs while visible.
class TBusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit TBusyIndicator(QWidget *AParent = nullptr);
    bool IsRunning() const;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;

private:
    QTimer *FTimer;
    int FAngle = 0;
};
