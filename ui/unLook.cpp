#include "ui/unLook.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QWidget>

#include <system_error>

void ApplyVocoraLook(QApplication &AApp)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    AApp.setFont(font);
}

const QString &VocoraStyleSheet()
{
    static const QString sheet = [] {
        QFile file(QStringLiteral(":/style/vocora.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return sheet;
}

void ApplyVocoraStyle(QWidget *AWindow)
{
    if (AWindow)
        AWindow->setStyleSheet(VocoraStyleSheet());
}

TFontListPreload::TFontListPreload()
{
    // Some platforms make their font database object at its first use, without a lock: have it
    // made here, on the application's thread, before the other thread asks it for the list.
    (void)QGuiApplication::font();
    (void)QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    try {
        FThread = std::thread([] { (void)QFontDatabase::families(); });
    } catch (const std::system_error &) {
        // No thread to be had: the first text reads the list, as without this.
    }
}

TFontListPreload::~TFontListPreload()
{
    if (FThread.joinable())
        FThread.join();
}
