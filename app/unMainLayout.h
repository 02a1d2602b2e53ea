#pragma once

#include <QRect>
#include <QSize>

// The main window's fixed geometry in one place; the window, its panels and the tests read it
// from here.
namespace MainLayout {

inline constexpr int FormWidth = 404;
inline constexpr int FormHeight = 720;

inline constexpr QRect TitleBar{0, 0, FormWidth, 24};
inline constexpr QRect MenuPanel{0, 24, FormWidth, 60};
inline constexpr QRect ContentArea{0, 84, FormWidth, 613};
inline constexpr QRect StatusPanel{0, FormHeight - 23, FormWidth, 23};

// On a screen whose usable area is lower than the window (a 1024x600 netbook), the window takes
// the area's height, never less than MinFormHeight, and its content scrolls between the menu
// panel and the status line, which stay in sight.
inline constexpr int MinFormHeight = 300;
constexpr int FormHeightFor(int AAvailableHeight)
{
    return AAvailableHeight >= FormHeight ? FormHeight
                                          : (AAvailableHeight > MinFormHeight ? AAvailableHeight : MinFormHeight);
}

inline constexpr QSize TitleButton{30, 22};
inline constexpr QSize TitleButtonIcon{14, 14};
inline constexpr QSize TitleIcon{16, 16};
// Five main buttons, five small ones and the progress room share the 404 px bar: 8 + 5 x 44 +
// 5 x 30 + 9 x 2 + 8.
inline constexpr QSize MenuButton{44, 48};
inline constexpr QSize MenuButtonIcon{28, 28};
inline constexpr QSize EditButton{30, 48};
inline constexpr int MenuSpacing = 2;
inline constexpr QSize EditButtonIcon{22, 22};
inline constexpr QSize AddVoiceCmdButton{220, 44};
inline constexpr QSize AddVoiceCmdIcon{20, 20};
inline constexpr QSize UsbIndicator{26, 21};
inline constexpr QSize UsbIndicatorIcon{18, 18};
inline constexpr QSize StartBoardPicture{260, 150};
inline constexpr QSize StartVoicePicture{200, 90};

} // namespace MainLayout
