// Build tool: renders the program's SVG pictures and icons at the sizes the windows show them,
// at 1x and 2x, so that the editor starts without parsing and drawing SVG. They are written as
// bare premultiplied ARGB32 pixels in this machine's byte order, rows without padding: the
// editor shows them straight from its resources, without decoding anything. A PNG is written
// beside each, for the style sheet, which can only name image files.
//   vocora_render_svg SOURCE_ROOT OUT_ROOT path.svg:WxH [...]
// writes OUT_ROOT/path-WxH.argb, OUT_ROOT/path-WxH@2x.argb and the same as .png.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: vocora_render_svg SOURCE_ROOT OUT_ROOT path.svg:WxH ...\n");
        return 2;
    }
    const QDir source(args[1]), out(args[2]);
    for (const QString &spec : args.mid(3)) {
        const QString path = spec.section(QLatin1Char(':'), 0, 0);
        const QString size = spec.section(QLatin1Char(':'), 1);
        const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
        const int height = size.section(QLatin1Char('x'), 1).toInt();
        QSvgRenderer renderer(source.filePath(path));
        if (!renderer.isValid() || width <= 0 || height <= 0) {
            std::fprintf(stderr, "vocora_render_svg: cannot render %s\n", qPrintable(spec));
            return 1;
        }
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        const QString base = out.filePath(QStringLiteral("%1-%2x%3").arg(path.chopped(4)).arg(width).arg(height));
        QDir().mkpath(QFileInfo(base).path());
        for (const int scale : {1, 2}) {
            QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.end();
            const QString file = base + (scale == 2 ? QStringLiteral("@2x.argb") : QStringLiteral(".argb"));
            const QString png = file.chopped(5) + QStringLiteral(".png");
            if (!image.save(png)) {
                std::fprintf(stderr, "vocora_render_svg: cannot write %s\n", qPrintable(png));
                return 1;
            }
            QFile output(file);
            const qint64 bytes = qint64(image.width()) * image.height() * 4;
            if (image.bytesPerLine() != image.width() * 4 || !output.open(QIODevice::WriteOnly)
                || output.write(reinterpret_cast<const char *>(image.constBits()), bytes) != bytes || !output.flush()) {
                std::fprintf(stderr, "vocora_render_svg: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
