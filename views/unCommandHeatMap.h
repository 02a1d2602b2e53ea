#pragma once

#include "recognition/unCommandCheck.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cmath>

// The pairwise distances of a project's commands as a square of cells, rows and columns in the
// project's order: the diagonal blank, a pair the board may confuse (at most the threshold plus
// the margin apart) in the warning colour, the others darker the further apart they are, a
// command without a usable template greyed across its row and column. Names and numbers are
// drawn beside the cells while they fit; hovering a cell always tells its pair and distance.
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
    // Where a cell is drawn; empty outside the square.
    QRect CellRect(int ARow, int AColumn) const;
    // The cell under APos as (column, row); (-1, -1) when none.
    QPoint CellAt(QPoint APos) const;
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

private:
    struct TGeometry
    {
        QRect grid;        // the cells
        double cell = 0;   // a cell's side, a fraction of a pixel when the project is large
        // Where cell AIndex starts, counted from AStart, rounded to a pixel.
        int Edge(int AStart, int AIndex) const { return AStart + int(std::lround(AIndex * cell)); }
        int labelWidth = 0;
        int headerHeight = 0;
        bool labels = false;
    };
    TGeometry Geometry() const;
    QString Number(int AIndex) const { return QString::number(AIndex); }
    void SetHover(QPoint ACell);

    QStringList FNames;
    commandcheck::TMatrix FMatrix;
    double FThreshold = 15;
    double FMargin = commandcheck::DEFAULT_MARGIN;
    QPoint FHover{-1, -1};
};
