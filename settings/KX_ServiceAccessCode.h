#pragma once

#include <string>

// The service access code that guards the Service sheet: a setting of the program kept as a
// salted PBKDF2-HMAC-SHA256 digest in [Service] AccessCode of "KORVEX5.INI" (a section that
// the settings import leaves alone), never as the code itself. Without that key the delivered
// digest applies. A stored value that is no digest of this form opens nothing.
//
// Digest text: "pbkdf2-sha256:<iterations>:<salt, hex>:<key, hex>".
namespace KX_ServiceAccessCode {

inline constexpr const char* kSection = "Service";
inline constexpr const char* kKey = "AccessCode";
inline constexpr int kIterations = 20000;

// The digest that applies now.
std::string StoredDigest();
// The digest of `code` with a fresh random salt.
std::string MakeDigest(const std::string& code, int iterations = kIterations);
// Whether `entry` is the code of `digest`, exactly, letter case included; the keys are compared
// in constant time.
bool Matches(const std::string& entry, const std::string& digest);
// Whether `entry` opens the Service sheet.
bool Check(const std::string& entry);
// Stores the digest of a new code; false when the settings file could not be written.
bool Store(const std::string& code);

} // namespace KX_ServiceAccessCode
