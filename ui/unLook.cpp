#include "ui/unLook.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include <dlfcn.h>
#include <chrono>
#include <system_error>

namespace {

// Looks at AFlag in a loop for up to AMs before the caller sleeps on it: the waits of a start
// are a millisecond or two, and waking a thread that sleeps can itself take a millisecond. The
// loop ends the moment the flag is set.
void SpinFor(const std::atomic<bool> &AFlag, int AMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (!AFlag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

} // namespace

void ApplyVocoraLook(QApplication &AApp)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    AApp.setFont(font);
    // Tooltips in the dark look, as the sheet gives those of the cards and pages.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(0x1f2630));
    tips.setColor(QPalette::ToolTipText, QColor(0xe6edf3));
    QToolTip::setPalette(tips);
}

const QString &VocoraStyleSheet(TSheet ASheet)
{
    static const QString whole = [] {
        QFile file(QStringLiteral(":/style/vocora.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    // The sections marked "[all]", in their order, which decides between rules as specific.
    static const QString view = [] {
        QString kept;
        bool keep = true;
        for (const QStringView line : QStringView(whole).split(u'\n')) {
            if (line.startsWith(u"/* [all]"))
                keep = true;
            else if (line.startsWith(u"/* [cards]"))
                keep = false;
            if (keep) {
                kept += line;
                kept += u'\n';
            }
        }
        return kept;
    }();
    return ASheet == TSheet::View ? view : whole;
}

void ApplyVocoraStyle(QWidget *AWidget, TSheet ASheet)
{
    if (AWidget)
        AWidget->setStyleSheet(VocoraStyleSheet(ASheet));
}

TFontListPreload *TFontListPreload::FCurrent = nullptr;

TFontListPreload::TFontListPreload()
{
    FCurrent = this;
    // The font configuration is the toolkit's font library's, looked up where the toolkit
    // loaded it: a toolkit built without it simply has nothing to read ahead.
    using TInit = int (*)();
    const auto readConfiguration = reinterpret_cast<TInit>(dlsym(RTLD_DEFAULT, "FcInit"));
    try {
        FThread = std::thread([this, readConfiguration] {
            if (readConfiguration)
                readConfiguration();
            std::unique_lock<std::mutex> lock(FLock);
            FConfigurationRead = true;
            FWake.notify_all();
            lock.unlock();
            SpinFor(FReleased, 2);
            lock.lock();
            FWake.wait(lock, [this] { return FReleased.load(); });
            const bool fillList = FFillList;
            lock.unlock();
            if (fillList)
                (void)QFontDatabase::families();
        });
    } catch (const std::system_error &) {
        // No thread to be had: the first text reads it all, as without this.
    }
}

void TFontListPreload::BeforeFirstText()
{
    if (FCurrent)
        FCurrent->ApplicationReady();
}

void TFontListPreload::ApplicationReady()
{
    if (FReady)
        return;
    FReady = true;
    // Some platforms make their font database object at its first use, without a lock: have it
    // made here, on the application's thread, before the other thread asks it for the list.
    // The window's first text would read the configuration again while this thread still
    // reads it: waiting for the rest of it costs less than reading it twice.
    if (FThread.joinable())
        SpinFor(FConfigurationRead, 20);
    {
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FConfigurationRead.load() || !FThread.joinable(); });
    }
    (void)QGuiApplication::font();
    (void)QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Release(true);
}

void TFontListPreload::Release(bool AFillList)
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FReleased)
            return;
        FReleased = true;
        FFillList = AFillList;
    }
    FWake.notify_all();
}

void TFontListPreload::Finish()
{
    // Never told the application was ready (it failed to start): only the configuration.
    Release(false);
    if (FThread.joinable())
        FThread.join();
}

TFontListPreload::~TFontListPreload()
{
    if (FCurrent == this)
        FCurrent = nullptr;
    Finish();
}
