#pragma once

// What the GUI tests share that needs widgets only, not the editor: the platform's file dialogs.
#include <QPoint>
#include <QString>
#include <Qt>

#include <memory>

class QWidget;

namespace VocoraTest {

// How a file dialog stood while it was up.
struct TShownFileDialog
{
    bool shown = false;
    QString name;  // its object name
    QWidget *owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QPoint centre;  // of its frame, on the screen
};

// Waits (from the event loop, while the caller goes on to open it) for the next file dialog that
// runs modally, notes how it stands and cancels it as the user would. What was noted is filled
// in once it has come; nothing is when none comes within ATimeoutMs.
std::shared_ptr<const TShownFileDialog> CancelNextFileDialog(int ATimeoutMs = 10000);

} // namespace VocoraTest
