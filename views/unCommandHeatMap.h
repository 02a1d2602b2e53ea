#pragma once

#include "recognition/unCommandCheck.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include <cmath>
#include <vector>

// The pairwise distances of a project's commands as a square of cells, rows and columns in the
// project's order: the diagonal blank, a pair the board may confuse (at most the threshold plus
// the margin apart) in the warning colour, the others darker the further apart they are, a
// command without a usable template greyed across its row and column. Names and numbers are
// drawn beside the cells while they fit; hovering a cell always tells its pair and distance.
// With more commands than pixels, a pixel shows the worst of its cells, so a risky pair never
// disappears between far ones.
class TCommandHeatMap : public QWidget
{
    Q_OBJECT
public:
    enum class TCell { None, Diagonal, Unusable, Risky, Safe };

    static const QColor WarningColor;
    static const QColor NearColor;    // just outside the risky range
    static const QColor FarColor;     // far apart, or too different in length to be compared
    static const QColor UnusableColor;

    explicit TCommandHeatMap(QWidget *AParent = nullptr);

    void SetData(const QStringList &ANames, const commandcheck::TMatrix &AMatrix, double AThreshold, double AMargin);
    // Only the margin changed: the same distances judged again.
    void SetMargin(double AMargin);
    int Count() const { return FMatrix.Count(); }
    double Limit() const { return commandcheck::RiskLimit(FThreshold, FMargin); }

    TCell CellKind(int ARow, int AColumn) const;
    // The colour a cell is filled with; invalid for the blank diagonal and outside the square.
    QColor CellColor(int ARow, int AColumn) const;
    // Where a cell is drawn (the one pixel it shares with its neighbours when cells are smaller
    // than a pixel); empty outside the square.
    QRect CellRect(int ARow, int AColumn) const;
    // The cell under APos as (column, row), the one its pixel shows; (-1, -1) when none.
    QPoint CellAt(QPoint APos) const;
    // A row's name as drawn beside it (shortened in the middle), and where; empty without labels.
    QString RowLabel(int ARow) const;
    QRect RowLabelRect(int ARow) const;
    // What hovering a cell tells; empty for the diagonal.
    QString CellToolTip(int ARow, int AColumn) const;
    // The row and column labels are drawn (the cells are large enough for text).
    bool LabelsShown() const { return Geometry().labels; }
    // The cell being hovered as (column, row); (-1, -1) when none.
    QPoint HoveredCell() const { return FHover; }

    QSize sizeHint() const override { return {290, 230}; }
    QSize minimumSizeHint() const override { return {120, 100}; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    bool event(QEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    struct TGeometry
    {
        QRect grid;        // the cells
        double cell = 0;   // a cell's side, a fraction of a pixel when the project is large
        int count = 0;
        // Cells smaller than a pixel: several share one.
        bool Shared() const { return cell < 1; }
        // Where cell AIndex starts, counted from AStart, rounded to a pixel; for shared pixels
        // the one pixel it falls into.
        int Edge(int AStart, int AIndex) const
        {
            if (Shared())
                return AStart + int(qint64(AIndex) * grid.width() / count);
            return AStart + int(std::lround(AIndex * cell));
        }
        int labelWidth = 0;
        int headerHeight = 0;
        bool labels = false;
    };
    // Computed once per size, font and data, not per cell.
    const TGeometry &Geometry() const;
    QString Number(int AIndex) const { return QString::number(AIndex); }
    void SetHover(QPoint ACell);
    // The cells as drawn, built once per data, margin or size.
    void BuildCells() const;
    void Invalidate(bool AGeometry);
    QRect HoverFrame(QPoint ACell) const;
    QRect HeaderRect(int AColumn) const;
    // What changes on screen when the hover enters or leaves ACell.
    QRegion HoverRegion(QPoint ACell) const;

    QStringList FNames;
    commandcheck::TMatrix FMatrix;
    double FThreshold = 15;
    double FMargin = commandcheck::DEFAULT_MARGIN;
    QPoint FHover{-1, -1};
    mutable TGeometry FGeometry;
    mutable bool FGeometryValid = false;
    mutable QImage FCells;
    mutable bool FCellsValid = false;
    // For shared pixels: which cell each pixel shows, row * count + column, row by row.
    mutable std::vector<int> FPixelCell;
};
