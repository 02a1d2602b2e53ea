#include "cli/unCliTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Also switches the C library to the user's locale, as in the editor, so numbers are
    // written with the same decimal separator the editor would use.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vocora-cli"));
    return CliTool::Run(QCoreApplication::arguments().mid(1), stdout, stderr);
}
