#include "platformui/NumberField.h"

#include <QLineEdit>
#include <QValidator>

namespace platformui {

namespace {

constexpr char16_t kDecimalComma = u',';
constexpr char16_t kDecimalPoint = u'.';
constexpr char16_t kMinus = u'-';

bool IsNumberCharacter(QChar c) {
    return (c >= u'0' && c <= u'9') || c == kDecimalPoint || c == kMinus;
}

// Each comma becomes a point where it stands, so the cursor keeps its place. Every text it
// lets through is acceptable to Qt: whether it is a number is the field's own decision, and an
// acceptable text keeps the line edit's Return and focus signals as they were.
class NumberFieldValidator final : public QValidator {
public:
    NumberFieldValidator(NumberKeys keys, QObject* parent) : QValidator(parent), m_keys(keys) {}

    State validate(QString& input, int&) const override {
        input.replace(kDecimalComma, kDecimalPoint);
        if (m_keys == NumberKeys::Number)
            for (QChar c : input)
                if (!IsNumberCharacter(c))
                    return Invalid;
        return Acceptable;
    }

private:
    NumberKeys m_keys;
};

} // namespace

void MakeNumberField(QLineEdit& edit, NumberKeys keys) {
    if (dynamic_cast<const NumberFieldValidator*>(edit.validator()) == nullptr)
        edit.setValidator(new NumberFieldValidator(keys, &edit));
}

} // namespace platformui
