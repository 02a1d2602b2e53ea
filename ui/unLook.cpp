#include "ui/unLook.h"

#include <QApplication>
#include <QFile>
#include <QFont>

void ApplyVocoraLook(QApplication &AApp)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    AApp.setFont(font);
    QFile sheet(QStringLiteral(":/style/vocora.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        AApp.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
