#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>

class QAbstractButton;
class QLabel;
class QObject;
class QWidget;
class TActionList;

// Resting place of every animated dialog card, in the main window's client coordinates.
inline constexpr QPoint DialogHomePosition{37, 83};

// Observer pair through which pages report their changes to one another.
class IMObserver
{
public:
    virtual ~IMObserver() = default;
    virtual void Notify(QObject *Sender) = 0;
};

class IMSubject
{
public:
    virtual ~IMSubject() = default;
    virtual void RegisterObserver(IMObserver *aObserver) = 0;
    virtual void RemoveObserver(IMObserver *aObserver) = 0;
    virtual void NotifyObservers() = 0;
};

// The observer list a subject keeps: registration order, duplicates allowed (each one
// notified), removal of the first occurrence only.
class TMObserverList
{
public:
    void Register(IMObserver *AObserver) { FObservers.append(AObserver); }
    void Remove(IMObserver *AObserver) { FObservers.removeOne(AObserver); }
    void NotifyAll(QObject *ASender) const;
    int Count() const { return int(FObservers.size()); }

private:
    QList<IMObserver *> FObservers;
};

// A status line whose look has two text parts, found as child labels named "text1" and "text2".
class TStatusLabel
{
public:
    static void SetText(QWidget *lab, const QString &text1, const QString &text2 = QString(), bool fade = false);
    static void GetText(QWidget *lab, QString &text1, QString &text2);
};

class TTextUtils
{
public:
    // Natural size of a text element, margins included, independent of its layout settings.
    static void GetTextSize(QLabel *txt, double &width, double &height);
    static double GetTextWidth(QLabel *txt);
    static double GetTextHeight(QLabel *txt);
    static bool IsFileNameValid(const QString &fname);
    static bool IsFilePathValid(const QString &path);
    static bool IsVoiceCmdNameValid(const QString &path);
};

class TControlUtils
{
public:
    // Position of the control relative to its top-level window (sum of the positions up the chain).
    static QPoint GetControlPosition(const QWidget *ctrl);
    // The integer tag controls carry as state (busy flags, pressed settings button).
    static int GetTag(const QObject *ACtrl);
    static void SetTag(QObject *ACtrl, int ATag);
};

class TEditUtils
{
public:
    static void SetEditBorderColor(QWidget *AnEdit, QColor color);
    static QColor GetEditBorderColor(const QWidget *AnEdit);
};

class TButtonUtils
{
public:
    static void SetButtonBorderColor(QWidget *AButton, QColor color);
    static void SetButtonPressedState(QAbstractButton *AButton, bool APressed, int ATag);
};

class TActionManip
{
public:
    static void SetActionState(TActionList *AnActionList, bool AState);
};

class TFormAnimation
{
public:
    static constexpr int DefaultDurationMs = 300;
    // Length of the card and field animations: 300 ms, or VOCORA_ANIMATION_MS when set (tests
    // shorten it so that they wait for the end of an animation, not for the clock).
    static int DurationMs();
    static void SetDurationMs(int AMs);
    // Lays AForm over its owner window, fades the background in and grows the card out of the
    // window's centre to DialogHomePosition.
    static void AnimateShow(QWidget *AForm, QWidget *ABackgroundPanel, QWidget *AMainPanel);
    // Shrinks the card back into the centre and fades the background out; returns once the
    // animation has finished (the event loop keeps running meanwhile).
    static void AnimateClose(QWidget *AForm, QWidget *ABackgroundPanel, QWidget *AMainPanel);
};
