#pragma once

class QWidget;

// Keeps the user's keys and clicks away from what must not take them. While a card runs
// modally over a window, only that card takes the window's input: Tab goes round inside the
// card, and a focus that strays behind it comes back. While a window is locked (the board is
// being written to), nothing of it takes input but a card shown over it.
namespace InputGuard {

// Watches the application's input from now on; cards call it before they show.
void Install();

// The control that last had the focus while on screen; a card asks before it shows (a hidden
// control given the focus beforehand does not count).
QWidget *LastShownFocus();

// Locks and unlocks a window; locks nest.
void LockWindow(QWidget *AWindow);
void UnlockWindow(QWidget *AWindow);
bool IsWindowLocked(const QWidget *AWindow);

} // namespace InputGuard
