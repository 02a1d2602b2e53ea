/*
 * Draws the dark look by hand for the window's bars, flat tool buttons, the pill button and a thin
 * progress bar, and sets widgets' fonts and text palettes. A TFlatLook preset is copied into each
 * TFlatButton, whose paint pass layers the hover, pressed and focus colours through Over and draws
 * the result with PaintFace. TPillButton and TBarProgress use PaintFace as well, and no state is
 * shared between calls.
 */
#include "ui/unChrome.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// An invalid colour means the state has no look of its own, so the colour from the state below
// shows through.
QColor Over(const QColor &AColour, const QColor &ABelow)
{
    return AColour.isValid() ? AColour : ABelow;
}

// A face and its one-pixel edge, rounded as the sheet rounds its boxes.
void PaintFace(QPainter &APainter, const QRect &ABox, const QColor &AFace, const QColor &AEdge, int ARadius)
{
    // A fully transparent face and edge draw nothing, so the painter is not touched.
    if (AFace.alpha() == 0 && AEdge.alpha() == 0)
        return;
    APainter.save();
    // Only rounded corners need smoothing; square boxes stay sharp on whole pixels.
    APainter.setRenderHint(QPainter::Antialiasing, ARadius > 0);
    APainter.setPen(AEdge.alpha() ? QPen(AEdge, 1) : QPen(Qt::NoPen));
    APainter.setBrush(AFace);
    // With a one-pixel pen, a half-pixel inset keeps the line inside the box on whole pixels, and
    // the radius shrinks by the same amount so the curve follows it.
    const qreal inset = AEdge.alpha() ? 0.5 : 0.0;
    const QRectF box = QRectF(ABox).adjusted(inset, inset, -inset, -inset);
    if (ARadius > 0)
        APainter.drawRoundedRect(box, ARadius - inset, ARadius - inset);
    else
        APainter.drawRect(box);
    APainter.restore();
}

} // namespace

void Chrome::PaintPanel(QWidget *APanel, QRgb ABackground, QRgb AEdgeColour, Qt::Edges AEdges)
{
    QPainter painter(APanel);
    const QRect all = APanel->rect();
    // The whole panel is filled first, and each chosen edge line then overwrites a single pixel
    // row: the top row, or bottom(), which is height minus one.
    painter.fillRect(all, QColor(ABackground));
    if (AEdges & Qt::TopEdge)
        painter.fillRect(QRect(all.left(), all.top(), all.width(), 1), QColor(AEdgeColour));
    if (AEdges & Qt::BottomEdge)
        painter.fillRect(QRect(all.left(), all.bottom(), all.width(), 1), QColor(AEdgeColour));
}

void Chrome::SetTextLook(QWidget *AWidget, int APixelSize, bool ABold, QRgb AColour, QColor ADisabled)
{
    QFont font = AWidget->font();
    // A pixel size, not a point size, is set, so the text measures the same in pixels on any
    // screen.
    font.setPixelSize(APixelSize);
    font.setBold(ABold);
    AWidget->setFont(font);
    SetTextColour(AWidget, AColour, ADisabled);
}

void Chrome::SetTextColour(QWidget *AWidget, QRgb AColour, QColor ADisabled)
{
    QPalette palette = AWidget->palette();
    palette.setColor(QPalette::WindowText, QColor(AColour));
    palette.setColor(QPalette::Text, QColor(AColour));
    palette.setColor(QPalette::ButtonText, QColor(AColour));
    // A valid disabled colour covers WindowText and Text only; ButtonText keeps its own disabled
    // colour.
    if (ADisabled.isValid()) {
        palette.setColor(QPalette::Disabled, QPalette::WindowText, ADisabled);
        palette.setColor(QPalette::Disabled, QPalette::Text, ADisabled);
    }
    AWidget->setPalette(palette);
}

TFlatLook TFlatLook::MenuButton()
{
    TFlatLook look;
    // Any colour left unset stays invalid, so in that state the look below it shows.
    look.Hover = QColor(0x262e39);
    look.HoverEdge = QColor(0x334050);
    look.Down = QColor(0x173a55);
    look.DownEdge = QColor(Chrome::Accent);
    look.FocusEdge = QColor(Chrome::Accent);
    look.Radius = 8;
    return look;
}

TFlatLook TFlatLook::TitleButton()
{
    TFlatLook look;
    look.Hover = QColor(0x2a323d);
    look.Focus = QColor(0x23384a);
    look.FocusUnderline = 2;
    return look;
}

TFlatLook TFlatLook::Corner()
{
    TFlatLook look;
    look.Hover = QColor(Chrome::Accent);
    look.Focus = QColor(Chrome::Accent);
    look.Radius = 8;
    return look;
}

TFlatLook TFlatLook::Plain()
{
    return TFlatLook();
}

TFlatButton::TFlatButton(QWidget *AParent, const TFlatLook &ALook) : QToolButton(AParent), FLook(ALook)
{
    // Painted anew as the mouse comes and goes: the face shows the hover.
    setAttribute(Qt::WA_Hover);
}

void TFlatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    const bool hovered = enabled && underMouse();
    const bool down = enabled && (isDown() || isChecked());
    const bool focused = hasFocus();
    QColor face(Qt::transparent);
    QColor edge(Qt::transparent);
    // The states are applied in rising order, and each replaces only the colours it sets. For
    // example, a hovered and checked MenuButton gets face 0x173a55 and the Accent edge.
    if (hovered) {
        face = Over(FLook.Hover, face);
        edge = Over(FLook.HoverEdge, edge);
    }
    if (down) {
        face = Over(FLook.Down, face);
        edge = Over(FLook.DownEdge, edge);
    }
    if (focused) {
        face = Over(FLook.Focus, face);
        edge = Over(FLook.FocusEdge, edge);
    }
    PaintFace(painter, rect(), face, edge, FLook.Radius);
    QRect content = rect();
    // On a 30-pixel-high button with a 2-pixel underline, the content's bottom moves from 29 to 27
    // and the strip fills rows 28 and 29, so the picture is centred above the line.
    if (focused && FLook.FocusUnderline > 0) {
        content.setBottom(content.bottom() - FLook.FocusUnderline);
        painter.fillRect(QRect(0, content.bottom() + 1, width(), FLook.FocusUnderline), QColor(Chrome::Accent));
    }
    const QSize size = iconSize();
    const QRect picture(content.left() + (content.width() - size.width()) / 2,
                        content.top() + (content.height() - size.height()) / 2, size.width(), size.height());
    // The picture shows its Active mode only while the mouse is over an enabled button, and its On
    // state while the button is checked.
    const QIcon::Mode mode = !enabled ? QIcon::Disabled : hovered ? QIcon::Active : QIcon::Normal;
    icon().paint(&painter, picture, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
}

TPillButton::TPillButton(const QString &AText, QWidget *AParent) : QPushButton(AText, AParent)
{
    // The disabled colour is white as well, so the text stays white on a disabled pill.
    Chrome::SetTextLook(this, 15, true, 0xffffff, QColor(0xffffff));
    setAttribute(Qt::WA_Hover);
}

void TPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool hovered = isEnabled() && underMouse();
    const QColor face = isDown() ? QColor(0x217fb8) : hovered ? QColor(0x45aeeb) : QColor(Chrome::Accent);
    // The radius is capped at half the height, which makes a full pill at any height up to 44
    // pixels.
    const int radius = qMin(22, height() / 2);
    PaintFace(painter, rect(), face, QColor(Qt::transparent), radius);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xd6eefc), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by one pixel, the 2-pixel ring stays inside the button's rectangle.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    // The picture and the text side by side, two pixels apart, centred together.
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const bool hasPicture = !icon().isNull();
    const int pictureWidth = hasPicture ? iconSize().width() + 2 : 0;
    // For example, at width 200 with a 16-pixel picture (18 with its gap) and 100 pixels of text,
    // x = (200 - 18 - 100 - 1) / 2 = 40. The picture then starts at 40 and the text at 58, in a
    // box one pixel wider than its measure.
    int x = (width() - pictureWidth - textWidth - 1) / 2;
    if (hasPicture) {
        QRect picture(QPoint(x, 0), iconSize());
        picture.moveTop((height() - picture.height()) / 2);
        icon().paint(&painter, picture, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += pictureWidth;
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
}

void TBarProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintFace(painter, rect(), QColor(0x242c37), QColor(Qt::transparent), 4);
    const int span = maximum() - minimum();
    // An empty or inverted range, or a value at the minimum, leaves only the track.
    if (span <= 0 || value() <= minimum())
        return;
    // The 64-bit product keeps width times value in range for large maxima. For example, width
    // 200, range 0 to 100 and value 25 give 50 filled pixels, with a radius of at most half that
    // width.
    const int filled = int(qint64(width()) * (value() - minimum()) / span);
    PaintFace(painter, QRect(0, 0, filled, height()), QColor(Chrome::Accent), QColor(Qt::transparent),
              qMin(4, filled / 2));
}
