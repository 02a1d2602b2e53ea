#pragma once

#include <QColor>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

class QLabel;
class QPainter;

// The main window's own bars and start screen draw themselves in the dark look, without the
// style sheet: a widget under a sheet pays a search through all of its rules when it is first
// polished, and these are the controls of the first frame. The cards, the pages and the
// project view keep the sheet (ApplyVocoraStyle). The colours are the sheet's.
namespace Chrome {

inline constexpr QRgb Text = 0xe6edf3;
inline constexpr QRgb DimText = 0x8b98a5;
inline constexpr QRgb Accent = 0x2f9bdc;
inline constexpr QRgb LitText = 0x45aeeb;
inline constexpr QRgb WindowBackground = 0x161b22;
inline constexpr QRgb WindowEdge = 0x2d3540;
inline constexpr QRgb BarBackground = 0x0f1318;
inline constexpr QRgb BarEdge = 0x232a33;
inline constexpr QRgb MenuBackground = 0x1c222b;
inline constexpr QRgb MenuEdge = 0x2a323d;

// A panel's background, with a one-pixel line along the top or bottom edges given.
void PaintPanel(QWidget *APanel, QRgb ABackground, QRgb AEdgeColour = 0, Qt::Edges AEdges = {});
// The colour of a widget's texts, which its children take (the disabled one too, when valid).
void SetTextColour(QWidget *AWidget, QRgb AColour, QColor ADisabled = QColor());
// A label's type and colour.
void SetTextLook(QWidget *AWidget, int APixelSize, bool ABold, QRgb AColour, QColor ADisabled = QColor());

} // namespace Chrome

// How a flat button looks in each state. Invalid colours leave the state's look to the one
// below it: focus over pressed or checked, over hover, over rest.
struct TFlatLook {
    QColor Hover, HoverEdge;
    QColor Down, DownEdge;  // pressed or checked
    QColor Focus, FocusEdge;
    int Radius = 0;
    // The focus shows as a line of this width under the button rather than as its edge.
    int FocusUnderline = 0;

    // The menu bar's buttons: a rounded edge, lit blue while pressed or checked.
    static TFlatLook MenuButton();
    // The title bar's buttons: square, underlined while they have the focus.
    static TFlatLook TitleButton();
    // A small round button in a corner of another (Save As).
    static TFlatLook Corner();
    // No look of its own in any state: only its picture (the USB indicator).
    static TFlatLook Plain();
};

// A tool button that draws its face and picture itself from a TFlatLook.
class TFlatButton : public QToolButton
{
    Q_OBJECT
public:
    TFlatButton(QWidget *AParent, const TFlatLook &ALook);

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    TFlatLook FLook;
};

// The start screen's call to action: a blue pill with a picture and bold white text.
class TPillButton : public QPushButton
{
    Q_OBJECT
public:
    TPillButton(const QString &AText, QWidget *AParent);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
};

// A thin rounded progress bar without text (the upload's).
class TBarProgress : public QProgressBar
{
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
};
