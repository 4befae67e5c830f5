/*
 * Keeps the service access code as digest text "scheme:rounds:salt:key". MakeDigest draws a random
 * salt, derives the key and joins the four fields with ':'. Matches splits such a text, checks
 * each field and derives again from the entry with the stored salt and rounds. StoredDigest falls
 * back to the built-in digest while the settings key reads empty, so Check works with no setup.
 * Store writes only a digest of the new code.
 */
#include "settings/KX_ServiceAccessCode.h"

#include "platform/Profile.h"
#include "settings/KX_KeyDerivation.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <cctype>

namespace KX_ServiceAccessCode {

namespace {

const char* const kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Fewer rounds than this are not accepted from the settings file.
constexpr int kMinIterations = 1000;
// Upper bound on rounds read from a digest, which caps the derivation work one Check can cost;
// "20000" passes, "999" and "20000000" fail.
constexpr int kMaxIterations = 10000000;

// The delivered code, as its digest.
const char* const kDeliveredDigest =
    "pbkdf2-sha256:20000:6b9e2f41c07d3a58e1f4920bd5736ac2:"
    "09f38029d1b19a9920382d18eedbec8308c9d8a5f1e49744cfad89ca23fd8ed5";

QByteArray Derive(const std::string& code, const QByteArray& salt, int iterations) {
    return KX_KeyDerivation::Pbkdf2Sha256(QByteArray::fromStdString(code), salt, iterations,
                                          kKeyBytes);
}

// The loop visits every byte whatever the first mismatch: each XOR difference is ORed in, so "ab"
// against "ac" ends with difference 1 only after the whole loop.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool IsHex(const QByteArray& text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    // Requires whole byte pairs, so "abc" fails and "ab0c" passes; empty text fails too.
    return !text.isEmpty() && text.size() % 2 == 0;
}

} // namespace

std::string StoredDigest() {
    // The 256 bytes hold a digest of this form with ease: scheme, five-digit rounds, 32 salt
    // digits, 64 key digits and three colons make 117 characters.
    char buffer[256] = {};
    platform::GetPrivateProfileString(kSection, kKey, "", buffer, sizeof buffer, "KORVEX5.INI");
    return buffer[0] != '\0' ? std::string(buffer) : std::string(kDeliveredDigest);
}

std::string MakeDigest(const std::string& code, int iterations) {
    QByteArray salt(kSaltBytes, '\0');
    // Fills all 16 salt bytes from the system generator, so two digests of the same code differ.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = Derive(code, salt, iterations);
    // With the default rounds the result reads "pbkdf2-sha256:20000:<32 hex digits>:<64 hex
    // digits>".
    return std::string(kScheme) + ":" + std::to_string(iterations) + ":" +
           salt.toHex().toStdString() + ":" + key.toHex().toStdString();
}

bool Matches(const std::string& entry, const std::string& digest) {
    const QList<QByteArray> parts = QByteArray::fromStdString(digest).split(':');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    // The key field must be exactly 64 hex digits, the 32 bytes Derive yields; the salt may be any
    // even length.
    if (!IsHex(parts[2]) || !IsHex(parts[3]) || parts[3].size() != 2 * kKeyBytes)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2]);
    const QByteArray expected = QByteArray::fromHex(parts[3]);
    // Derives with the digest's own salt and rounds, so digests made with other round counts
    // within the bounds still check.
    return ConstantTimeEqual(Derive(entry, salt, iterations), expected);
}

bool Check(const std::string& entry) {
    return Matches(entry, StoredDigest());
}

bool Store(const std::string& code) {
    return platform::WritePrivateProfileString(kSection, kKey, MakeDigest(code).c_str(),
                                               "KORVEX5.INI");
}

} // namespace KX_ServiceAccessCode
