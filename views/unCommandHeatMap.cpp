/*
 * Draws a square matrix of pairwise command distances as a widget, with one cell for each pair of
 * commands. It also resolves mouse positions back to cells for hover frames and tool tips. SetData
 * or SetMargin store the inputs and drop the caches. Geometry() lazily lays out the grid and
 * optional labels from the widget size, font and count, and BuildCells() renders every cell once
 * into FCells. paintEvent then blits that image and draws the frame and labels on top. When
 * commands outnumber pixels, BuildCells also fills FPixelCell, and CellAt reads it, so hit-testing
 * matches what is drawn.
 */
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
// LabelColor is for the names and numbers of usable rows. DimLabelColor is for rows without a
// usable recording, and it also hatches unusable cells.
const QColor LabelColor{0xAA, 0xB5, 0xC0};
const QColor DimLabelColor{0x5D, 0x68, 0x74};
const QColor HoverColor{0xFF, 0xFF, 0xFF};

// Blends each RGB channel linearly: AShare 0 gives A and 1 gives B. For example, at 0.5 the red of
// NearColor (0x4C = 76) and FarColor (0x29 = 41) gives 76 + (41 - 76) * 0.5 = 58.5, which lround
// makes 59. The result is opaque.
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
    // Without tracking, mouseMoveEvent arrives only while a button is held, and the hover frame
    // would not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont small = font();
    small.setPixelSize(11);
    // This font drives Geometry(): its line height decides whether labels fit, and changeEvent
    // rebuilds the layout whenever it changes.
    setFont(small);
}

void TCommandHeatMap::SetData(const QStringList &ANames, const commandcheck::TMatrix &AMatrix, double AThreshold,
                              double AMargin)
{
    FNames = ANames;
    FMatrix = AMatrix;
    FThreshold = AThreshold;
    FMargin = AMargin;
    // Old indices may not exist in the new data, so the hover is cleared rather than kept.
    FHover = {-1, -1};
    // Count and names change the label widths and cell size, so the layout is rebuilt as well as
    // the cells.
    Invalidate(true);
    update();
}

void TCommandHeatMap::SetMargin(double AMargin)
{
    FMargin = AMargin;
    // The layout depends only on size, font, names and count, so only the cell colours are
    // rebuilt. The hover is kept because the indices still mean the same pairs.
    Invalidate(false);
    update();
}

TCommandHeatMap::TCell TCommandHeatMap::CellKind(int ARow, int AColumn) const
{
    const int n = Count();
    // The checks run in order: out of range, then diagonal, then missing recordings, then
    // distance. So a diagonal cell of an unusable command is still Diagonal, and no distance is
    // read for a pair that cannot have one.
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
        // The floor of 1 keeps a zero or negative limit from dividing by zero.
        const double limit = std::max(Limit(), 1.0);
        // Example with a limit of 20: a distance of 30 gives (30 - 20) / 40 = 0.25, close to
        // NearColor, while 60 or more gives 1, which is FarColor. Non-finite distances also take
        // FarColor.
        const double share = std::isfinite(distance) ? std::clamp((distance - limit) / (2 * limit), 0.0, 1.0) : 1.0;
        return Mix(NearColor, FarColor, share);
    }
    default:
        // Diagonal and out-of-range cells get an invalid colour, which BuildCells leaves
        // transparent.
        return QColor();
    }
}

const TCommandHeatMap::TGeometry &TCommandHeatMap::Geometry() const
{
    if (FGeometryValid)
        return FGeometry;
    // The flag is set first, so every early return below still leaves a valid cache. With no
    // commands, that cache is the default geometry with an empty grid.
    FGeometryValid = true;
    TGeometry &g = FGeometry;
    g = TGeometry();
    const int n = Count();
    if (n == 0)
        return g;
    g.count = n;
    // The 1-pixel inset keeps the grid and its hover frame off the widget's border.
    const QRect area = rect().adjusted(1, 1, -1, -1);
    const QFontMetrics metrics(font());
    const int text = metrics.height();
    // Cells of a fraction of a pixel's more than a whole one: a large project fills the square.
    double cell = double(std::min(area.width(), area.height())) / n;
    // Labels are tried only when bare cells are already a line of text high. Otherwise the label
    // space would shrink cells that cannot show text anyway.
    if (cell >= text) {
        // Names on the left, numbers on top, while the cells stay as high as a line of text.
        int widest = 0;
        for (int i = 0; i < n; ++i)
            widest = std::max(widest, metrics.horizontalAdvance(FNames.value(i)));
        const int numbers = metrics.horizontalAdvance(Number(n - 1));
        // The label column is capped at two fifths of the width, so long names are elided rather
        // than crowding out the grid.
        const int labelWidth = std::min(widest + numbers + 12, area.width() * 2 / 5);
        const int headerHeight = text + 2;
        // Example, with a text height of 14, in a 288 × 228 area with 10 commands: the bare cells
        // are 22.8, which is at least 14. A label width of 115 and a header of 16 then give
        // min(173, 212) / 10 = 17.3. That is still at least 14, so labels are shown.
        const double labelled = double(std::min(area.width() - labelWidth, area.height() - headerHeight)) / n;
        if (labelled >= text) {
            g.labels = true;
            g.labelWidth = labelWidth;
            g.headerHeight = headerHeight;
            cell = labelled;
        }
    }
    // MaxCell caps the cell size, and the floor of 0 absorbs an area narrower than the labels. A
    // cell below 1 makes the geometry Shared.
    g.cell = std::max(0.0, std::min(cell, double(MaxCell)));
    const int side = int(std::lround(g.cell * n));
    // Any spare width centres the labels and grid together, while the grid stays against the top
    // under the header. In the example above, (288 - 115 - 173) / 2 = 0, so it starts at the left.
    const int left = area.left() + std::max(0, (area.width() - g.labelWidth - side) / 2);
    g.grid = QRect(left + g.labelWidth, area.top() + g.headerHeight, side, side);
    return g;
}

void TCommandHeatMap::Invalidate(bool AGeometry)
{
    if (AGeometry)
        FGeometryValid = false;
    // The cells always go: their pixels depend on the layout, and their colours depend on the
    // margin.
    FCellsValid = false;
    FCells = QImage();
    FPixelCell.clear();
}

QRect TCommandHeatMap::CellRect(int ARow, int AColumn) const
{
    if (CellKind(ARow, AColumn) == TCell::None)
        return QRect();
    const TGeometry &g = Geometry();
    if (g.grid.isEmpty())
        return QRect();
    // When cells are smaller than a pixel, each cell is the single pixel it shares with its
    // neighbours.
    if (g.Shared())
        return QRect(g.Edge(g.grid.left(), AColumn), g.Edge(g.grid.top(), ARow), 1, 1);
    // Both edges are rounded the same way, so neighbouring cells tile without gaps or overlap,
    // even when their widths differ by a pixel. With a cell of 17.3, column 0 covers 0–16 and
    // column 1 covers 17–34.
    return QRect(QPoint(g.Edge(g.grid.left(), AColumn), g.Edge(g.grid.top(), ARow)),
                 QPoint(g.Edge(g.grid.left(), AColumn + 1) - 1, g.Edge(g.grid.top(), ARow + 1) - 1));
}

QPoint TCommandHeatMap::CellAt(QPoint APos) const
{
    const TGeometry &g = Geometry();
    // A zero cell size is rejected here, before the division below.
    if (g.cell <= 0 || !g.grid.contains(APos))
        return {-1, -1};
    if (g.Shared()) {
        // FPixelCell exists only after BuildCells, which returns at once if it is already valid.
        BuildCells();
        const QPoint at = APos - g.grid.topLeft();
        const size_t index = size_t(at.y()) * size_t(g.grid.width()) + size_t(at.x());
        const int cell = index < FPixelCell.size() ? FPixelCell[index] : -1;
        if (cell < 0)
            return {-1, -1};
        // Cells are stored as row * count + column, so the remainder is the column and the
        // quotient is the row.
        return {cell % g.count, cell / g.count};
    }
    // The cell whose drawn edges hold the point (the edges are rounded to pixels).
    const auto index = [&g](int AStart, int APos) {
        // The division gives a first guess, and the two loops correct it against the rounded
        // edges. With a cell of 17.3, an offset of 17 first gives 0, but Edge(1) is lround(17.3) =
        // 17, so the point belongs to cell 1. This matches CellRect exactly.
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

QRect TCommandHeatMap::RowLabelRect(int ARow) const
{
    const TGeometry &g = Geometry();
    if (!g.labels || ARow < 0 || ARow >= Count())
        return QRect();
    const int numbers = QFontMetrics(font()).horizontalAdvance(Number(Count() - 1));
    const QRect cell = CellRect(ARow, ARow);
    // The name ends 10 pixels before the number column, which paintEvent right-aligns to 4 pixels
    // before the grid. The name takes its row's height from the diagonal cell.
    return QRect(g.grid.left() - g.labelWidth, cell.top(), g.labelWidth - numbers - 10, cell.height());
}

QString TCommandHeatMap::RowLabel(int ARow) const
{
    const QRect where = RowLabelRect(ARow);
    if (where.isEmpty())
        return QString();
    // Names often differ only at their end ("... lights on", "... lights off"): keep both ends.
    return QFontMetrics(font()).elidedText(FNames.value(ARow), Qt::ElideMiddle, where.width());
}

QRect TCommandHeatMap::HeaderRect(int AColumn) const
{
    const TGeometry &g = Geometry();
    if (!g.labels || AColumn < 0 || AColumn >= Count())
        return QRect();
    const QRect cell = CellRect(AColumn, AColumn);
    // The header sits directly above the column and is as wide as that column's cells.
    return QRect(cell.left(), g.grid.top() - g.headerHeight, cell.width(), g.headerHeight);
}

QString TCommandHeatMap::CellToolTip(int ARow, int AColumn) const
{
    const TCell kind = CellKind(ARow, AColumn);
    if (kind == TCell::None || kind == TCell::Diagonal)
        return QString();
    // Because the diagonal was excluded above, the two names here always belong to different
    // commands.
    const QString pair = QStringLiteral("%1 / %2: ").arg(FNames.value(ARow), FNames.value(AColumn));
    if (kind == TCell::Unusable) {
        QStringList missing;
        for (const int i : {ARow, AColumn})
            if (!FMatrix.Usable(i))
                missing << QStringLiteral("\"%1\"").arg(FNames.value(i));
        // When both commands lack a recording, the list has two entries and the message names
        // neither.
        return pair + (missing.size() == 1 ? QStringLiteral("not compared, %1 has no usable recording").arg(missing.first())
                                           : QStringLiteral("not compared, neither has a usable recording"));
    }
    const double distance = FMatrix.At(ARow, AColumn);
    if (!std::isfinite(distance))
        return pair + QStringLiteral("too different in length to be confused");
    return pair + QStringLiteral("%1 (the board accepts up to %2)").arg(DistanceText(distance), DistanceText(FThreshold));
}

void TCommandHeatMap::BuildCells() const
{
    if (FCellsValid)
        return;
    // Like Geometry(), the flag is set before any work, so the empty case below also counts as
    // built.
    FCellsValid = true;
    const TGeometry &g = Geometry();
    const int n = Count();
    if (n == 0 || g.grid.isEmpty()) {
        FCells = QImage();
        FPixelCell.clear();
        return;
    }
    const int side = g.grid.width();
    // The image covers only the grid, and cells not painted stay transparent.
    FCells = QImage(g.grid.size(), QImage::Format_ARGB32_Premultiplied);
    FCells.fill(Qt::transparent);
    FPixelCell.clear();
    // In this branch the rank is 3 for risky, 2 for safe, 1 for unusable and 0 for diagonal. For
    // example, 600 commands on a 300-pixel grid give Edge(0, i) = i / 2, so each pixel holds four
    // cells.
    if (g.Shared()) {
        // Several cells to a pixel: the pixel shows the worst of them, a risky pair before a
        // near one before a far one, so that no risky pair is drawn over by its neighbours.
        const auto rank = [this](int ARow, int AColumn) {
            switch (CellKind(ARow, AColumn)) {
            case TCell::Risky:
                return 3;
            case TCell::Safe:
                return 2;
            case TCell::Unusable:
                return 1;
            default:
                return 0;
            }
        };
        FPixelCell.assign(size_t(side) * size_t(side), -1);
        // best starts at -1, so the first cell of any rank claims a pixel. nearest matters only
        // for ties between risky or safe cells.
        std::vector<int> best(FPixelCell.size(), -1);
        std::vector<double> nearest(FPixelCell.size(), 0);
        for (int row = 0; row < n; ++row) {
            const size_t y = size_t(g.Edge(0, row));
            for (int column = 0; column < n; ++column) {
                const size_t pixel = y * size_t(side) + size_t(g.Edge(0, column));
                const int r = rank(row, column);
                const double distance = r >= 2 ? FMatrix.At(row, column) : 0;
                // On equal rank, the smaller distance wins. Unusable and diagonal cells all count
                // as distance 0, so the first one found keeps the pixel.
                if (r > best[pixel] || (r == best[pixel] && distance < nearest[pixel])) {
                    best[pixel] = r;
                    nearest[pixel] = distance;
                    FPixelCell[pixel] = row * n + column;
                }
            }
        }
        for (int y = 0; y < side; ++y) {
            auto *line = reinterpret_cast<QRgb *>(FCells.scanLine(y));
            for (int x = 0; x < side; ++x) {
                const int cell = FPixelCell[size_t(y) * size_t(side) + size_t(x)];
                // A pixel won only by a diagonal cell has no valid colour and stays transparent.
                // CellAt still reports that cell, and CellToolTip stays silent for it.
                const QColor colour = cell < 0 ? QColor() : CellColor(cell / n, cell % n);
                if (colour.isValid())
                    line[x] = colour.rgb();
            }
        }
        return;
    }
    QPainter p(&FCells);
    // Cells of a few pixels still read as cells with a hairline between them.
    const int gap = g.cell >= 6 ? 1 : 0;
    const QPoint origin = g.grid.topLeft();
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const TCell kind = CellKind(row, column);
            if (kind == TCell::Diagonal)
                continue;
            // CellRect works in widget coordinates, while the image starts at the grid's top-left
            // corner.
            const QRect cell = CellRect(row, column).translated(-origin).adjusted(0, 0, -gap, -gap);
            p.fillRect(cell, CellColor(row, column));
            // Hatching is skipped on small cells, where the pattern would not read.
            if (kind == TCell::Unusable && g.cell >= 6)
                p.fillRect(cell, QBrush(DimLabelColor, Qt::BDiagPattern));
        }
}

QRect TCommandHeatMap::HoverFrame(QPoint ACell) const
{
    const TCell kind = CellKind(ACell.y(), ACell.x());
    if (kind == TCell::None || kind == TCell::Diagonal)
        return QRect();
    const QRect cell = CellRect(ACell.y(), ACell.x());
    // A frame around a cell of a pixel or two, to be seen at all.
    return Geometry().cell < 4 ? cell.adjusted(-2, -2, 2, 2) : cell;
}

QRegion TCommandHeatMap::HoverRegion(QPoint ACell) const
{
    QRegion region(HoverFrame(ACell));
    // paintEvent highlights every label whose index equals either the hovered column or the
    // hovered row. So both indices need their row label and their header repainted, for the old
    // hover and the new one alike.
    for (const int i : {ACell.x(), ACell.y()}) {
        const QRect label = RowLabelRect(i);
        if (!label.isEmpty())
            // The row's number beside its name, up to the cells.
            region += label.adjusted(0, 0, Geometry().grid.left() - label.right(), 0);
        region += HeaderRect(i);
    }
    return region;
}

void TCommandHeatMap::paintEvent(QPaintEvent *)
{
    const int n = Count();
    if (n == 0)
        return;
    const TGeometry &g = Geometry();
    BuildCells();
    QPainter p(this);
    // FCells is null when the grid is empty, for example when the widget is too small.
    if (!FCells.isNull())
        p.drawImage(g.grid.topLeft(), FCells);

    const QPoint hover = FHover;
    const QRect frame = HoverFrame(hover);
    if (!frame.isEmpty()) {
        p.setPen(QPen(HoverColor, 1));
        p.setBrush(Qt::NoBrush);
        // drawRect with a 1-pixel pen covers one pixel more than the rect in width and height. The
        // shrink keeps the frame inside the cell, or inside the enlarged area.
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    }

    if (!g.labels)
        return;
    const QFontMetrics metrics(font());
    const int numbers = metrics.horizontalAdvance(Number(n - 1));
    const auto labelPen = [&](int AIndex) {
        if (AIndex == hover.x() || AIndex == hover.y())
            return HoverColor;
        // The pen order matters: hover takes precedence over the dimming of rows without a usable
        // recording.
        return FMatrix.Usable(AIndex) ? LabelColor : DimLabelColor;
    };
    for (int i = 0; i < n; ++i) {
        p.setPen(labelPen(i));
        const QRect name = RowLabelRect(i);
        const QRect number(g.grid.left() - numbers - 4, name.top(), numbers, name.height());
        p.drawText(number, Qt::AlignRight | Qt::AlignVCenter, Number(i));
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, RowLabel(i));
        p.drawText(HeaderRect(i), Qt::AlignHCenter | Qt::AlignBottom, Number(i));
    }
}

bool TCommandHeatMap::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(AEvent);
        const QPoint cell = CellAt(help->pos());
        QString text = CellToolTip(cell.y(), cell.x());
        // The row labels are tried only when the point hit no cell or a silent one, and only while
        // labels are drawn.
        for (int i = 0; text.isEmpty() && i < Count() && LabelsShown(); ++i)
            if (RowLabelRect(i).contains(help->pos())) {
                // A shortened name in full.
                QToolTip::showText(help->globalPos(), FNames.value(i), this, RowLabelRect(i));
                return true;
            }
        if (text.isEmpty()) {
            QToolTip::hideText();
            // The event is marked ignored but still reported as handled, so no other tip shows
            // here.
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
    // Unchanged hovers return early, so plain mouse movement within a cell repaints nothing.
    if (ACell == FHover)
        return;
    // Only what the hover changes: the old and the new frame and their labels.
    const QRegion changed = HoverRegion(FHover) + HoverRegion(ACell);
    FHover = ACell;
    update(changed);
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
    // The hover is updated after the tip, so the comparison above still sees the previous cell.
    SetHover(cell);
    QWidget::mouseMoveEvent(AEvent);
}

void TCommandHeatMap::resizeEvent(QResizeEvent *AEvent)
{
    // A new size changes the cell size, so both the layout and the cells are rebuilt.
    Invalidate(true);
    QWidget::resizeEvent(AEvent);
}

void TCommandHeatMap::changeEvent(QEvent *AEvent)
{
    // The label widths, the text height and the decision to show labels all come from the font.
    if (AEvent->type() == QEvent::FontChange)
        Invalidate(true);
    QWidget::changeEvent(AEvent);
}

void TCommandHeatMap::leaveEvent(QEvent *AEvent)
{
    // (-1, -1) is out of range, so CellKind returns None and no frame is drawn.
    SetHover({-1, -1});
    QWidget::leaveEvent(AEvent);
}
