#include "ui/unArt.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

#include <cstring>

namespace {
int GRenderedAtRunTime = 0;

// The build's pixels of a drawing at one size, shown where they lie in the program; null when
// the build did not render that size.
QPixmap Prerendered(const QString &APath, QSize APixels)
{
    const QResource resource(APath);
    const qint64 bytes = qint64(APixels.width()) * APixels.height() * 4;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression
        || resource.size() != bytes || bytes == 0)
        return QPixmap();
    const uchar *data = resource.data();
    // Wrapping reads them in place; the pixels must lie on a word boundary for that.
    if (reinterpret_cast<quintptr>(data) % alignof(quint32) == 0)
        return QPixmap::fromImage(QImage(data, APixels.width(), APixels.height(), APixels.width() * 4,
                                         QImage::Format_ARGB32_Premultiplied));
    QImage copy(APixels, QImage::Format_ARGB32_Premultiplied);
    std::memcpy(copy.bits(), data, size_t(bytes));
    return QPixmap::fromImage(std::move(copy));
}

// One drawing at one scale: the build's pixels, or the SVG drawn now.
QPixmap Render(const QString &APath, QSize ASize, int AScale)
{
    QPixmap pixmap = Prerendered(TArt::RenderedPath(APath, ASize, AScale), ASize * AScale);
    if (pixmap.isNull()) {
        ++GRenderedAtRunTime;
        QImage image(ASize * AScale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(APath);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        pixmap = QPixmap::fromImage(std::move(image));
    }
    pixmap.setDevicePixelRatio(AScale);
    return pixmap;
}

QPixmap Faded(const QPixmap &APixmap)
{
    QPixmap faded(APixmap.size());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, APixmap);
    painter.end();
    faded.setDevicePixelRatio(APixmap.devicePixelRatio());
    return faded;
}

int ScreenScale()
{
    return qApp && qApp->devicePixelRatio() > 1.0 ? 2 : 1;
}
} // namespace

QString TArt::RenderedPath(const QString &APath, QSize ASize, int AScale)
{
    // ":/icons/save.svg" at 28 x 28, 2x -> ":/rendered/icons/save-28x28@2x.argb"
    QString name = APath;
    if (name.startsWith(QLatin1String(":/")))
        name = name.mid(2);
    if (name.endsWith(QLatin1String(".svg")))
        name.chop(4);
    return QStringLiteral(":/rendered/%1-%2x%3%4.argb")
        .arg(name)
        .arg(ASize.width())
        .arg(ASize.height())
        .arg(AScale == 2 ? QStringLiteral("@2x") : QString());
}

QPixmap TArt::Pixmap(const QString &APath, QSize ASize)
{
    return Render(APath, ASize, ScreenScale());
}

QIcon TArt::Icon(const QString &APath, QSize ASize)
{
    // Both scales go in as pixmaps; mixing them into an SVG icon would let the style's grey
    // version win over the faded one. The 2x one is drawn only on a high-density screen.
    QIcon icon;
    for (const int scale : {1, ScreenScale()}) {
        const QPixmap normal = Render(APath, ASize, scale);
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(normal, QIcon::Active);
        icon.addPixmap(Faded(normal), QIcon::Disabled);
        if (scale == 2)
            break;
    }
    return icon;
}

QIcon TArt::TwoStateIcon(const QString &AOff, const QString &AOn, QSize ASize)
{
    QIcon icon;
    icon.addPixmap(Render(AOff, ASize, ScreenScale()), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Render(AOn, ASize, ScreenScale()), QIcon::Normal, QIcon::On);
    return icon;
}

int TArt::RenderedAtRunTime()
{
    return GRenderedAtRunTime;
}
