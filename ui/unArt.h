#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures and icons. They are drawn as SVG, and the build renders each at the
// sizes the windows show it (1x and 2x) into bare pixels, so that starting the editor parses,
// draws and decodes nothing. A size the build did not render is drawn from the SVG at run time, so nothing breaks
// when a window asks for a new size; RenderedAtRunTime() lets tests see that happen.
class TArt
{
public:
    // APath as ":/icons/save.svg"; ASize in logical pixels, for the screen's pixel ratio.
    static QPixmap Pixmap(const QString &APath, QSize ASize);
    // An icon of the drawing at ASize (1x and 2x); disabled, the same drawing faded, so that
    // unavailable commands read as such.
    static QIcon Icon(const QString &APath, QSize ASize);
    // Both drawings as the off and on states of one icon (an indicator).
    static QIcon TwoStateIcon(const QString &AOff, const QString &AOn, QSize ASize);
    // The pre-rendered file's resource path for a drawing and size, whether or not it exists.
    static QString RenderedPath(const QString &APath, QSize ASize, int AScale);
    static int RenderedAtRunTime();
};
