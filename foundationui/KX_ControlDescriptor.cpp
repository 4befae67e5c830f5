/*
 * Checks a tool bar control's text against a value type and exchanges it with the program. Two
 * texts are kept: m_controlText, last taken from the control, and m_valueText, which the program
 * wants shown. CheckByType reads the control, found as the parent's child named by the id, and
 * either takes its text or writes the value back. Validate then copies an accepted text into the
 * value, and Update pushes a changed value into the control.
 */
#include "foundationui/KX_ControlDescriptor.h"

#include "platform/CodePage.h"
#include "platform/NumericLocale.h"
#include "platform/TypedNumber.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

// The window text of the kinds of controls a tool bar hosts.
QString WindowText(QWidget* w) {
    // The kinds are checked in this order; a widget of none of them gives its window title.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return w->windowTitle();
}

void SetWindowText(QWidget* w, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentText(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else
        w->setWindowTitle(text);
}

} // namespace

bool IsDigitsOnly(const ZD_String& text) {
    return text.str().empty() || platform::ReadTypedNumber(text.str(), {.decimal = false});
}

bool IsDecimalNumber(const ZD_String& text) {
    return text.str().empty() || text.str() == "." || platform::ReadTypedNumber(text.str(), {});
}

QWidget* KX_ControlDescriptor::Control() const {
    if (m_parent == nullptr)
        return nullptr;
    return m_parent->findChild<QWidget*>(QString::number(m_controlId));
}

void KX_ControlDescriptor::SetLong(long value) {
    m_valueText = ZD_String(value);
}

void KX_ControlDescriptor::SetDouble(double value, int decimals) {
    // A negative count of decimals is formatted as 0.
    m_valueText = platform::FormatDecimal("%.*f", decimals < 0 ? 0 : decimals, value);
}

bool KX_ControlDescriptor::IsModified() const {
    return m_controlText.str() != m_valueText.str();
}

bool KX_ControlDescriptor::Fits(const ZD_String& text) const {
    const std::string& typed = text.str();
    // The minus is stripped only for a signed decimal: "-1.5" is checked as "1.5", and a lone "-"
    // as the empty text. Types 3 and above fit nothing, so CheckByType always restores their
    // value.
    const bool minus = m_signed && !typed.empty() && typed[0] == '-';
    return m_type == kAnyText || (m_type == kDigitsOnly && IsDigitsOnly(text)) ||
           (m_type == kDecimal && IsDecimalNumber(ZD_String(typed.substr(minus ? 1 : 0))));
}

std::optional<double> KX_ControlDescriptor::ReadNumber(const ZD_String& text) const {
    if (m_type != kDigitsOnly && m_type != kDecimal)
        return std::nullopt;
    return platform::ReadTypedNumber(text.str(),
                                     {.decimal = m_type == kDecimal, .minus = m_signed});
}

bool KX_ControlDescriptor::CheckByType() {
    QWidget* control = Control();
    // Without a control, the entry is the empty text, which types 0 to 2 accept.
    ZD_String entered = control != nullptr ? platform::FromQString(WindowText(control)) : "";
    if (Fits(entered)) {
        m_controlText = entered;
        return true;
    }
    // A refused entry restores the value in both the kept text and the control.
    m_controlText = m_valueText;
    WriteBack();
    return false;
}

bool KX_ControlDescriptor::Validate() {
    if (!CheckByType())
        return false;
    // Compared before the copy; a refused entry also returns false and leaves the value unchanged.
    bool changed = m_controlText.str() != m_valueText.str();
    m_valueText = m_controlText;
    return changed;
}

bool KX_ControlDescriptor::Update() {
    if (!IsModified())
        return false;
    m_controlText = m_valueText;
    WriteBack();
    return true;
}

void KX_ControlDescriptor::WriteBack() {
    if (QWidget* control = Control())
        SetWindowText(control, platform::ToQString(m_controlText.str()));
}

long KX_ControlDescriptor::GetTextAsInt() const {
    // atol reads the leading digits, so "12ab" gives 12 and a text without them gives 0.
    return std::atol(m_controlText.c_str());
}

double KX_ControlDescriptor::GetTextAsDouble() const {
    // Unlike the type check, a minus is always allowed here; a text that is no number gives 0.
    return platform::ReadTypedNumber(m_controlText.str(), {.minus = true}).value_or(0);
}

int KX_ControlDescriptor::GetTypeGroup() const {
    switch (m_type) {
    case 1:
    case 2:
    case 6:
        return 2;
    case 5:
        return 1;
    default:
        return 0;
    }
}
