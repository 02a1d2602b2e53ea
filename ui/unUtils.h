#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

class QAbstractButton;
class QLabel;
class QObject;
class QWidget;
class TActionList;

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
