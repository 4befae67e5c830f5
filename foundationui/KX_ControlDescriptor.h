#pragma once

#include "matlib/ZD_String.h"

#include <cstdint>
#include <optional>

class QWidget;

// One control embedded in a tool bar: its identity, its value type, the text last taken from the
// control and the value the program wants shown. It checks what the user typed against the type:
// 0 any text, 1 digits only, 2 decimal number, 3 and above nothing.
class KX_ControlDescriptor {
public:
    // The value types the check knows.
    static constexpr std::int16_t kAnyText = 0;
    static constexpr std::int16_t kDigitsOnly = 1;
    static constexpr std::int16_t kDecimal = 2;

    KX_ControlDescriptor() = default;
    KX_ControlDescriptor(const KX_ControlDescriptor&) = default;
    KX_ControlDescriptor& operator=(const KX_ControlDescriptor&) = default;
    virtual ~KX_ControlDescriptor() = default;

    std::int32_t SetControlId(std::int32_t id) { return m_controlId = id; }
    std::int32_t GetControlId() const { return m_controlId; }
    // The window that holds the control; the control is its child named by the control id.
    QWidget* GetParent() const { return m_parent; }
    void SetParent(QWidget* parent) { m_parent = parent; }
    std::int16_t GetCode() const { return m_code; }
    void SetCode(std::int16_t code) { m_code = code; }
    std::int16_t GetType() const { return m_type; }
    void SetType(std::int16_t type) { m_type = type; }
    // A decimal number (type 2) may carry a leading '-': the owner limits it to its range.
    bool IsSigned() const { return m_signed; }
    void SetSigned(bool isSigned) { m_signed = isSigned; }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    void SetSize(std::int32_t width, std::int32_t height) {
        m_width = width;
        m_height = height;
    }
    std::int32_t GetReserved() const { return m_reserved; }
    std::int32_t GetParameter() const { return m_parameter; }
    void SetParameter(std::int32_t parameter) { m_parameter = parameter; }
    QWidget* GetWindow() const { return m_window; }
    void SetWindow(QWidget* window) { m_window = window; }
    QWidget* GetLabelWindow() const { return m_labelWindow; }
    void SetLabelWindow(QWidget* window) { m_labelWindow = window; }

    const ZD_String& GetControlText() const { return m_controlText; }
    const ZD_String& GetValueText() const { return m_valueText; }

    void SetText(const ZD_String& text) { m_valueText = text; }
    void SetLong(long value);
    void SetDouble(double value, int decimals);

    // The text is one the type takes (an empty text and, for a decimal, a lone point too).
    bool Fits(const ZD_String& text) const;
    // The text as a number of the type (platform::ReadTypedNumber: a whole number for type 1, a
    // decimal for type 2, a minus where signed); none for a text that is no number, and for
    // the other types.
    std::optional<double> ReadNumber(const ZD_String& text) const;
    // The control shows something other than the program's value.
    bool IsModified() const;
    // Takes the control's text when it fits the type; otherwise puts the value back into the
    // control, undoing the entry.
    bool CheckByType();
    // After a valid entry the value takes it; returns whether it changed.
    bool Validate();
    // Shows the program's value when the control shows something else; returns whether it did.
    bool Update();
    void WriteBack();

    long GetTextAsInt() const;
    double GetTextAsDouble() const;
    // Layout group of the type: 0 for 0, 3, 4; 2 for 1, 2, 6; 1 for 5; 0 otherwise.
    int GetTypeGroup() const;

private:
    QWidget* Control() const;

    std::int32_t m_controlId = 0;
    std::int16_t m_code = 0;
    std::int16_t m_type = 0;
    bool m_signed = false;
    ZD_String m_controlText;
    ZD_String m_valueText;
    QWidget* m_parent = nullptr;
    std::int32_t m_reserved = 0;
    std::int32_t m_parameter = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    QWidget* m_window = nullptr;
    QWidget* m_labelWindow = nullptr;
};

// Empty, or only the digits 0 to 9.
bool IsDigitsOnly(const ZD_String& text);
// Empty, a lone point, or digits with at most one point (a comma counts as one); no sign.
bool IsDecimalNumber(const ZD_String& text);
