/*
 * Each setter changes its field and emits its own signal and then StateChanged, but does nothing
 * when the value is already set. Name and folder both go through SetIdentity.
 */
#include "model/unProjectState.h"

#include <QDir>
#include <QFileInfo>

void TProjectState::SetName(const QString &AName)
{
    SetIdentity(AName, FFolder);
}

void TProjectState::SetFolder(const QString &AFolder)
{
    SetIdentity(FName, AFolder);
}

void TProjectState::SetIdentity(const QString &AName, const QString &AFolder)
{
    if (AName == FName && AFolder == FFolder)
        return;
    FName = AName;
    FFolder = AFolder;
    emit IdentityChanged();
    emit StateChanged();
}

void TProjectState::SetFileName(const QString &AFileName)
{
    if (AFileName == FFileName)
        return;
    FFileName = AFileName;
    emit FileNameChanged();
    emit StateChanged();
}

QString TProjectState::FileNameFromIdentity() const
{
    QString path = FFolder;
    // A folder already ending in '/' or the native separator gets no extra one, so folder "/tmp/"
    // and name "demo" give "/tmp/demo.vcp". An empty folder gives a path that starts with the
    // separator.
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + FName + QLatin1String(Extension);
}

void TProjectState::SetIdentityFromFileName(const QString &AFileName)
{
    // completeBaseName drops only the last suffix, so "/x/a.b.vcp" gives the name "a.b" and the
    // folder "/x/". A bare "a.vcp" gives the folder "./".
    const QFileInfo info(AFileName);
    QString folder = QDir::toNativeSeparators(info.path());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    SetIdentity(info.completeBaseName(), folder);
}

void TProjectState::SetOpen(bool AOpen)
{
    if (AOpen == FOpen)
        return;
    FOpen = AOpen;
    emit OpenChanged(AOpen);
    emit StateChanged();
}

void TProjectState::SetChanged(bool AChanged)
{
    if (AChanged == FChanged)
        return;
    FChanged = AChanged;
    emit ChangedChanged(AChanged);
    emit StateChanged();
}

void TProjectState::SetNeedsSaveDialog(bool ANeed)
{
    if (ANeed == FNeedsSaveDialog)
        return;
    FNeedsSaveDialog = ANeed;
    emit NeedsSaveDialogChanged(ANeed);
    emit StateChanged();
}
