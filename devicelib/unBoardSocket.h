#pragma once

// Where the board's socket lies, and who is at the other end of it. Both ends use these, so
// that the library finds the board that the same user started, and nobody else's.

#include <QString>

#include <sys/types.h>

namespace boardsocket {

// The user's private runtime folder ($XDG_RUNTIME_DIR); without one, a folder of our own under
// the user's data folder, made owner-only. Never a predictable name in a shared folder.
QString PrivateFolder();

// A name without '/' is a socket in the private folder; a name with '/' is the socket's path.
QString Resolve(const QString &ANameOrPath);

// $VOCORA_BOARD_SOCKET when set, else "vocora-board-<uid>" in the private folder; resolved.
// Read at each call, so that it can be chosen at run time.
QString Path();

// The user id of the process at the other end of a connected local socket; false when the
// system cannot tell (then the peer is treated as a stranger).
bool PeerUid(qintptr ADescriptor, uid_t &AUid);

} // namespace boardsocket
