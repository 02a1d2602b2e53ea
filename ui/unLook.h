#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QApplication;
class QString;
class QWidget;

// The program's font, for the whole application.
void ApplyVocoraLook(QApplication &AApp);
// The dark style sheet. It is set on each surface made of Qt's stock controls (a card, the
// settings page, the project view, the recent list) when that surface is built, never on the
// main window: the window's own bars draw themselves (ui/unChrome), and a sheet costs every
// control under it a search through its rules. The platform's dialogs (the folder picker)
// keep their own readable look.
enum class TSheet {
    Whole,  // the cards, the pages, the recent list
    View    // the project view: only the rules of its own controls and those of every surface
};
const QString &VocoraStyleSheet(TSheet ASheet = TSheet::Whole);
void ApplyVocoraStyle(QWidget *AWidget, TSheet ASheet = TSheet::Whole);

// Reads the system's font list on another core while the window is built. Reading it (the
// font configuration's many XML files) is the costliest single step of a start, and nothing
// of the window is needed for it. It starts before the application exists, with the font
// configuration itself; once ApplicationReady() is called it fills the toolkit's font list.
// The font database locks itself: the window's first text waits for the list instead of
// reading it a second time. Finish() (or the destructor) joins it; once ApplicationReady()
// was called, that must happen before the application's end.
class TFontListPreload
{
public:
    TFontListPreload();
    ~TFontListPreload();
    TFontListPreload(const TFontListPreload &) = delete;
    TFontListPreload &operator=(const TFontListPreload &) = delete;

    // The application exists (and its font is set): the list may be filled now. Waits for the
    // configuration, which the window's first text would otherwise read a second time: call it
    // before the window's thread first measures or draws a text. Once is enough; later calls
    // return at once.
    void ApplicationReady();
    void Finish();
    // ApplicationReady() of the read-ahead of this start, if one runs; nothing otherwise. For a
    // part of the window that measures its texts as it is built (the project view's page).
    static void BeforeFirstText();

private:
    void Release(bool AFillList);

    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FWake;
    std::atomic<bool> FReleased = false;
    std::atomic<bool> FConfigurationRead = false;
    bool FFillList = false;
    bool FReady = false;  // the window's thread only
    static TFontListPreload *FCurrent;
};
