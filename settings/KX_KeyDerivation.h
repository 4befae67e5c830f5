#pragma once

#include <QByteArray>

// PBKDF2 with HMAC-SHA256 as the pseudo-random function: the key of `keyBytes` bytes derived
// from `password` and `salt` in `iterations` rounds. Built on Qt Core alone, so that the
// program does not load a network library for the one digest it keeps.
namespace KX_KeyDerivation {

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyBytes);

} // namespace KX_KeyDerivation
