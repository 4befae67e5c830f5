#pragma once

#include <string>
#include <utility>

// A number held in one unit and shown in a field in another, or with fewer decimals than it
// holds: 50 mm shows as " 1.969" inches, which read back and converted is 50.0126 mm. While
// the field still holds the text it was shown with, the held number stands for it, so that OK
// without a change keeps every value; a changed text is read and converted as typed.
class KX_ShownNumber {
public:
    // Nothing shown: every text counts as typed.
    KX_ShownNumber() = default;
    KX_ShownNumber(double held, std::string text) : m_held(held), m_text(std::move(text)) {}

    double Held() const { return m_held; }
    const std::string& Text() const { return m_text; }
    // The field's text is still the one it was shown with.
    bool IsLeftAsShown(const std::string& fieldText) const {
        return !m_text.empty() && fieldText == m_text;
    }
    // What the field gives back: the held number while it is left as shown, otherwise `typed`,
    // the typed number in the held unit.
    double ReadBack(const std::string& fieldText, double typed) const {
        return IsLeftAsShown(fieldText) ? m_held : typed;
    }

private:
    double m_held = 0;
    std::string m_text;
};
