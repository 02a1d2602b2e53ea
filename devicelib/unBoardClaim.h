#pragma once

// One board per socket path: the lock beside the socket tells a running board (left alone)
// from a socket left by one that crashed (removed). Nothing that is not ours is ever removed or
// written through.

#include <QLockFile>
#include <QString>

#include <memory>

// Takes the lock for APath and clears the path for a new socket; false with the reason when the
// path is in use or taken by something else (ALock then stays empty).
bool ClaimBoardPath(const QString &APath, std::unique_ptr<QLockFile> &ALock, QString &AError);
