#include "views/unCommandHeatMap.h"

#include "model/unSoundsAlike.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

const QColor TCommandHeatMap::WarningColor{0xE0, 0x60, 0x4A};
const QColor TCommandHeatMap::NearColor{0x4C, 0x9B, 0xD6};
const QColor TCommandHeatMap::FarColor{0x29, 0x38, 0x4B};
const QColor TCommandHeatMap::UnusableColor{0x3A, 0x3F, 0x46};

namespace {
// Large cells for a few commands would only spread them apart.
constexpr int MaxCell = 44;
const QColor LabelColor{0xAA, 0xB5, 0xC0};
const QColor DimLabelColor{0x5D, 0x68, 0x74};
const QColor HoverColor{0xFF, 0xFF, 0xFF};

QColor Mix(const QColor &A, const QColor &B, double AShare)
{
    const auto mix = [AShare](int a, int b) { return int(std::lround(a + (b - a) * AShare)); };
    return QColor(mix(A.red(), B.red()), mix(A.green(), B.green()), mix(A.blue(), B.blue()));
}
} // namespace

TCommandHeatMap::TCommandHeatMap(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("HeatMap"));
    setAccessibleName(QStringLiteral("Distances between the commands"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
}

void TCommandHeatMap::SetData(const QStringList &ANames, const commandcheck::TMatrix &AMatrix, double AThreshold,
                              double AMargin)
{
    FNames = ANames;
    FMatrix = AMatrix;
    FThreshold = AThreshold;
    FMargin = AMargin;
    FHover = {-1, -1};
    update();
}

void TCommandHeatMap::SetMargin(double AMargin)
{
    FMargin = AMargin;
    update();
}

TCommandHeatMap::TCell TCommandHeatMap::CellKind(int ARow, int AColumn) const
{
    const int n = Count();
    if (ARow < 0 || AColumn < 0 || ARow >= n || AColumn >= n)
        return TCell::None;
    if (ARow == AColumn)
        return TCell::Diagonal;
    if (!FMatrix.Usable(ARow) || !FMatrix.Usable(AColumn))
        return TCell::Unusable;
    const double distance = FMatrix.At(ARow, AColumn);
    // Inclusive, as the board accepts a word at exactly the threshold.
    return std::isfinite(distance) && distance <= Limit() ? TCell::Risky : TCell::Safe;
}

QColor TCommandHeatMap::CellColor(int ARow, int AColumn) const
{
    switch (CellKind(ARow, AColumn)) {
    case TCell::Risky:
        return WarningColor;
    case TCell::Unusable:
        return UnusableColor;
    case TCell::Safe: {
        // From just outside the risky range to twice as far again: the further, the darker.
        const double distance = FMatrix.At(ARow, AColumn);
        const double limit = std::max(Limit(), 1.0);
        const double share = std::isfinite(distance) ? std::clamp((distance - limit) / (2 * limit), 0.0, 1.0) : 1.0;
        return Mix(NearColor, FarColor, share);
    }
    default:
        return QColor();
    }
}

TCommandHeatMap::TGeometry TCommandHeatMap::Geometry() const
{
    TGeometry g;
    const int n = Count();
    if (n == 0)
        return g;
    const QRect area = rect().adjusted(1, 1, -1, -1);
    const QFontMetrics metrics(font());
    const int text = metrics.height();
    // Cells of a fraction of a pixel's more than a whole one: a large project fills the square.
    double cell = double(std::min(area.width(), area.height())) / n;
    if (cell >= text) {
        // Names on the left, numbers on top, while the cells stay as high as a line of text.
        int widest = 0;
        for (int i = 0; i < n; ++i)
            widest = std::max(widest, metrics.horizontalAdvance(FNames.value(i)));
        const int numbers = metrics.horizontalAdvance(Number(n - 1));
        const int labelWidth = std::min(widest + numbers + 12, area.width() * 2 / 5);
        const int headerHeight = text + 2;
        const double labelled = double(std::min(area.width() - labelWidth, area.height() - headerHeight)) / n;
        if (labelled >= text) {
            g.labels = true;
            g.labelWidth = labelWidth;
            g.headerHeight = headerHeight;
            cell = labelled;
        }
    }
    g.cell = std::min(cell, double(MaxCell));
    const int side = int(std::lround(g.cell * n));
    const int left = area.left() + std::max(0, (area.width() - g.labelWidth - side) / 2);
    g.grid = QRect(left + g.labelWidth, area.top() + g.headerHeight, side, side);
    return g;
}

QRect TCommandHeatMap::CellRect(int ARow, int AColumn) const
{
    if (CellKind(ARow, AColumn) == TCell::None)
        return QRect();
    const TGeometry g = Geometry();
    return QRect(QPoint(g.Edge(g.grid.left(), AColumn), g.Edge(g.grid.top(), ARow)),
                 QPoint(g.Edge(g.grid.left(), AColumn + 1) - 1, g.Edge(g.grid.top(), ARow + 1) - 1));
}

QPoint TCommandHeatMap::CellAt(QPoint APos) const
{
    const TGeometry g = Geometry();
    if (g.cell <= 0 || !g.grid.contains(APos))
        return {-1, -1};
    // The cell whose drawn edges hold the point (the edges are rounded to pixels).
    const auto index = [&g](int AStart, int APos) {
        int i = int((APos - AStart) / g.cell);
        while (i > 0 && APos < g.Edge(AStart, i))
            --i;
        while (APos >= g.Edge(AStart, i + 1))
            ++i;
        return i;
    };
    const int column = index(g.grid.left(), APos.x());
    const int row = index(g.grid.top(), APos.y());
    if (column < 0 || row < 0 || column >= Count() || row >= Count())
        return {-1, -1};
    return {column, row};
}

QString TCommandHeatMap::CellToolTip(int ARow, int AColumn) const
{
    const TCell kind = CellKind(ARow, AColumn);
    if (kind == TCell::None || kind == TCell::Diagonal)
        return QString();
    const QString pair = QStringLiteral("%1 / %2: ").arg(FNames.value(ARow), FNames.value(AColumn));
    if (kind == TCell::Unusable) {
        QStringList missing;
        for (const int i : {ARow, AColumn})
            if (!FMatrix.Usable(i))
                missing << QStringLiteral("\"%1\"").arg(FNames.value(i));
        return pair + (missing.size() == 1 ? QStringLiteral("not compared, %1 has no usable recording").arg(missing.first())
                                           : QStringLiteral("not compared, neither has a usable recording"));
    }
    const double distance = FMatrix.At(ARow, AColumn);
    if (!std::isfinite(distance))
        return pair + QStringLiteral("too different in length to be confused");
    return pair + QStringLiteral("%1 (the board accepts up to %2)").arg(DistanceText(distance), DistanceText(FThreshold));
}

void TCommandHeatMap::paintEvent(QPaintEvent *)
{
    const int n = Count();
    if (n == 0)
        return;
    const TGeometry g = Geometry();
    QPainter p(this);
    // Cells of a few pixels still read as cells with a hairline between them.
    const int gap = g.cell >= 6 ? 1 : 0;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const TCell kind = CellKind(row, column);
            if (kind == TCell::Diagonal)
                continue;
            const QRect cell = CellRect(row, column).adjusted(0, 0, -gap, -gap);
            p.fillRect(cell, CellColor(row, column));
            if (kind == TCell::Unusable && g.cell >= 6)
                p.fillRect(cell, QBrush(DimLabelColor, Qt::BDiagPattern));
        }

    const QPoint hover = FHover;
    const TCell hovered = CellKind(hover.y(), hover.x());
    if (hovered != TCell::None && hovered != TCell::Diagonal) {
        p.setPen(QPen(HoverColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(CellRect(hover.y(), hover.x()).adjusted(0, 0, -1, -1));
    }

    if (!g.labels)
        return;
    const QFontMetrics metrics(font());
    const int numbers = metrics.horizontalAdvance(Number(n - 1));
    const auto labelPen = [&](int AIndex) {
        if (AIndex == hover.x() || AIndex == hover.y())
            return HoverColor;
        return FMatrix.Usable(AIndex) ? LabelColor : DimLabelColor;
    };
    for (int i = 0; i < n; ++i) {
        p.setPen(labelPen(i));
        const QRect cell = CellRect(i, i);
        const int top = cell.top();
        const QRect number(g.grid.left() - numbers - 4, top, numbers, cell.height());
        p.drawText(number, Qt::AlignRight | Qt::AlignVCenter, Number(i));
        const QRect name(g.grid.left() - g.labelWidth, top, g.labelWidth - numbers - 10, cell.height());
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(FNames.value(i), Qt::ElideRight, name.width()));
        const QRect header(cell.left(), g.grid.top() - g.headerHeight, cell.width(), g.headerHeight);
        p.drawText(header, Qt::AlignHCenter | Qt::AlignBottom, Number(i));
    }
}

bool TCommandHeatMap::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(AEvent);
        const QPoint cell = CellAt(help->pos());
        const QString text = CellToolTip(cell.y(), cell.x());
        if (text.isEmpty()) {
            QToolTip::hideText();
            AEvent->ignore();
        } else {
            // Shown again as soon as the mouse leaves the cell, with the next cell's pair.
            QToolTip::showText(help->globalPos(), text, this, CellRect(cell.y(), cell.x()));
        }
        return true;
    }
    return QWidget::event(AEvent);
}

void TCommandHeatMap::SetHover(QPoint ACell)
{
    if (ACell == FHover)
        return;
    FHover = ACell;
    update();
}

void TCommandHeatMap::mouseMoveEvent(QMouseEvent *AEvent)
{
    const QPoint cell = CellAt(AEvent->position().toPoint());
    // With a tip up, moving over small cells tells each pair at once, without waiting again.
    if (cell != FHover && QToolTip::isVisible()) {
        const QString text = CellToolTip(cell.y(), cell.x());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(AEvent->globalPosition().toPoint(), text, this, CellRect(cell.y(), cell.x()));
    }
    SetHover(cell);
    QWidget::mouseMoveEvent(AEvent);
}

void TCommandHeatMap::leaveEvent(QEvent *AEvent)
{
    SetHover({-1, -1});
    QWidget::leaveEvent(AEvent);
}
