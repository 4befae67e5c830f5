#include "settings/KX_KeyDerivation.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace KX_KeyDerivation {

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyBytes) {
    QByteArray key;
    if (iterations < 1 || keyBytes < 1)
        return key;
    key.reserve(keyBytes);
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    // Block i of the key is U1 ^ U2 ^ ... ^ Uc, with U1 = HMAC(salt || i, big-endian 32 bits)
    // and each further U the HMAC of the one before.
    for (quint32 block = 1; key.size() < keyBytes; ++block) {
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, sizeof index);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int round = 1; round < iterations; ++round) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype i = 0; i < t.size(); ++i)
                t[i] = char(t[i] ^ u[i]);
        }
        key += t.left(keyBytes - key.size());
    }
    return key;
}

} // namespace KX_KeyDerivation
