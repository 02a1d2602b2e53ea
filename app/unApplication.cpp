#include "app/unApplication.h"

#include "app/unMainForm.h"
#include "app/unStartUp.h"
#include "app/unVersion.h"
#include "ui/unLook.h"

#include <QApplication>

int RunVocora(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vocora"));
    QApplication::setApplicationVersion(QLatin1String(VocoraVersion));
    QApplication::setOrganizationName(QStringLiteral("Vocora"));

    const QStringList args = app.arguments().mid(1);
    StartUp::TInstanceServer server(QLatin1String(StartUp::MainWindowClass));
    const bool locked = server.Lock();
    if (StartUp::CheckRunningInstance(QLatin1String(StartUp::MainWindowClass), args)) {
        server.Unlock();
        return 0;
    }
    // Without the lock another instance may be starting this very moment; then it owns the
    // socket and this one runs on its own rather than not at all.
    server.Listen();
    if (locked)
        server.Unlock();

    ApplyVocoraLook(app);
    TdRVocoraMainForm window;
    window.SetInstanceServer(&server);
    window.show();
    window.activateWindow();
    return app.exec();
}
