/*
 * Cancels the next modal file dialog by polling every 10 ms from a timer owned by the application,
 * while the caller goes on to open the dialog. The poll fills in a shared record with the dialog's
 * object name, parent, modality and frame centre, then rejects the dialog. The timer stops and
 * deletes itself once it finds a visible dialog or once the timeout has passed.
 */
#include "VocoraTestWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

namespace VocoraTest {

std::shared_ptr<const TShownFileDialog> CancelNextFileDialog(int ATimeoutMs)
{
    auto shown = std::make_shared<TShownFileDialog>();
    // Polled: the dialog runs its own event loop, so no call of the test's returns until it closes.
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, shown, clock, ATimeoutMs] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            // With no dialog found, the poll gives up only after ATimeoutMs, leaving the record's
            // shown flag false.
            if (clock.elapsed() > ATimeoutMs) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        shown->shown = true;
        shown->name = dialog->objectName();
        shown->owner = dialog->parentWidget();
        shown->modality = dialog->windowModality();
        shown->centre = dialog->frameGeometry().center();
        dialog->reject();
    });
    poll->start();
    return shown;
}

} // namespace VocoraTest
