#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

// The balloon that shows a button's hint just below it, pointing up at the button.
class THintForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CalloutWidth = 10;
    static constexpr int CalloutLength = 10;

    explicit THintForm(QWidget *AParent = nullptr);

    void PrepareAndShow(QWidget *AParent, const QString &AText);

    // Stores a control's fixed hint with the control: the balloon then shows it while the
    // mouse is over the control and hides when it leaves. An empty text removes the hint.
    void AttachHint(QWidget *AControl, const QString &AHint);
    // The hint stored with a control, or an empty text.
    static QString HintOf(const QWidget *AControl);
    QWidget *Control() const { return FControl; }
    QLabel *HintLabel() const { return FHintLabel; }

    // The balloon's rectangle for a control at AControlPos (window coordinates) of size
    // AControlSize, whose text measures ATextSize: centred under the control, touching its bottom.
    static QRect HintGeometry(QPointF AControlPos, QSizeF AControlSize, QSizeF ATextSize);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void hideEvent(QHideEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QPointer<QWidget> FControl;
    QLabel *FHintLabel;
    QGraphicsOpacityEffect *FOpacity;
    QPropertyAnimation *FFadeIn;
    QTimer *FFadeDelay;
};
