#pragma once

#include <thread>

class QApplication;
class QString;
class QWidget;

// The program's font, for the whole application.
void ApplyVocoraLook(QApplication &AApp);
// The dark style sheet. It is set on our own top-level windows only (ApplyVocoraStyle), so
// that the platform's dialogs (the folder picker) keep their own readable look.
const QString &VocoraStyleSheet();
void ApplyVocoraStyle(QWidget *AWindow);

// Reads the system's font list on another core while the window is built. Reading it (the
// font configuration's many XML files) is the costliest single step of a start, and nothing
// of the window is needed for it. The font database locks itself: the window's first text
// waits for the list instead of reading it a second time. Create it after the application;
// it is joined when destroyed, which must happen before the application's end.
class TFontListPreload
{
public:
    TFontListPreload();
    ~TFontListPreload();
    TFontListPreload(const TFontListPreload &) = delete;
    TFontListPreload &operator=(const TFontListPreload &) = delete;

private:
    std::thread FThread;
};
