#include "ui/unWinFolderSelectUtils.h"

#include <QFileDialog>

QString SelectFolder(const QString &AStartFolder)
{
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Select a directory"), AStartFolder,
                                             QFileDialog::ShowDirsOnly);
}
