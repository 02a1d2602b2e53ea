#include "app/unApplication.h"

#include "app/unMainForm.h"
#include "app/unStartUp.h"
#include "app/unVersion.h"
#include "ui/unLook.h"

#include <QApplication>
#include <QDir>
#include <memory>

#include <cstdio>

namespace {
QStringList RawArguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}
} // namespace

int RunVocora(int argc, char **argv)
{
    // The instance check runs before the toolkit starts, as nothing of the window system is
    // needed for it: a second start with toolkit options it cannot honour (-platform foo,
    // -display :3) still reaches the running editor instead of aborting.
    std::unique_ptr<StartUp::TInstanceServer> server;
    bool locked = false;
    QStringList args;
    {
        int coreArgc = 1;
        QCoreApplication core(coreArgc, argv);
        args = StartUp::HandOverArguments(RawArguments(argc, argv), QDir::currentPath());
        server = std::make_unique<StartUp::TInstanceServer>(QLatin1String(StartUp::MainWindowClass));
        locked = server->Lock();
        QString error;
        switch (StartUp::HandOverToInstance(QLatin1String(StartUp::MainWindowClass), args, error)) {
        case StartUp::THandOverResult::HandedOver:
            return 0;
        case StartUp::THandOverResult::Failed:
            // An editor runs: a second one would only compete with it for the same projects.
            std::fprintf(stderr, "vocora: %s\n", qPrintable(error));
            return 1;
        case StartUp::THandOverResult::NoInstance:
            break;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vocora"));
    QApplication::setApplicationVersion(QLatin1String(VocoraVersion));
    QApplication::setOrganizationName(QStringLiteral("Vocora"));
    // Without the lock another instance may be starting this very moment; then it owns the
    // socket and this one runs on its own rather than not at all.
    server->Listen();
    if (locked)
        server->Unlock();

    ApplyVocoraLook(app);
    TdRVocoraMainForm window(nullptr, args);
    window.SetInstanceServer(server.get());
    window.show();
    window.activateWindow();
    const int result = app.exec();
    server.reset();
    return result;
}
