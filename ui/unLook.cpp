#include "ui/unLook.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QWidget>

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
