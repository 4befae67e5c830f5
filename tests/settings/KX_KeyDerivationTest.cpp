// The key derivation of the service access code: the published PBKDF2-HMAC-SHA256 vector, and
// the same keys as Qt Network's derivation for passwords longer than a hash block, empty salts,
// one round and keys of several blocks.
#include "settings/KX_KeyDerivation.h"

#include <QPasswordDigestor>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyDerivation, GivesThePublishedKeyOfPasswdAndSalt) {
    const QByteArray key = KX_KeyDerivation::Pbkdf2Sha256("passwd", "salt", 1, 64);
    EXPECT_EQ(key.toHex().toStdString(),
              std::string("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20"
                          "dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112"
                          "041d3a19783"));
}

TEST(KeyDerivation, GivesTheKeysOfQtNetwork) {
    struct Case {
        QByteArray password;
        QByteArray salt;
        int iterations;
        int keyBytes;
    };
    const Case cases[] = {
        {"tusk", QByteArray::fromHex("6b9e2f41c07d3a58e1f4920bd5736ac2"), 1000, 32},
        {"Walrus-7", "0123456789abcdef", 1, 32},
        {"", "", 2, 32},
        {QByteArray(100, 'x'), "salt", 3, 32}, // a password longer than the hash block
        {"code", "salt", 5, 20},               // shorter than one block
        {"code", "salt", 7, 70},               // three blocks, the last one cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.password.left(10) + " " + QByteArray::number(c.iterations) + " " +
                      QByteArray::number(c.keyBytes))
                         .toStdString());
        EXPECT_EQ(KX_KeyDerivation::Pbkdf2Sha256(c.password, c.salt, c.iterations, c.keyBytes)
                      .toHex()
                      .toStdString(),
                  QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, c.password, c.salt,
                                                     c.iterations, quint64(c.keyBytes))
                      .toHex()
                      .toStdString());
    }
}

TEST(KeyDerivation, NoRoundsOrNoBytesGiveNoKey) {
    EXPECT_TRUE(KX_KeyDerivation::Pbkdf2Sha256("code", "salt", 0, 32).isEmpty());
    EXPECT_TRUE(KX_KeyDerivation::Pbkdf2Sha256("code", "salt", 1, 0).isEmpty());
}

} // namespace
