#include "ui/unWinFolderSelectUtils.h"

#include <QFileDialog>

QString SelectFolder(const QString &AStartFolder)
{
    // Shown without an owner, so none of the editor's dark style reaches it.
    QFileDialog dialog(nullptr, QStringLiteral("Select a directory"), AStartFolder);
    dialog.setObjectName(QStringLiteral("SelectFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
