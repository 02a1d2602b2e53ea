#pragma once

#include <QString>

// Asks the user for a folder; an empty result means the user cancelled.
QString SelectFolder(const QString &AStartFolder = QString());
