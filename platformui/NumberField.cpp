#include "platformui/NumberField.h"

#include <QLineEdit>
#include <QValidator>

namespace platformui {

namespace {

constexpr char16_t kDecimalComma = u',';
constexpr char16_t kDecimalPoint = u'.';

// Each comma becomes a point where it stands, so the cursor keeps its place. Every text it
// lets through is acceptable to Qt: whether it is a number is the field's own decision, and an
// acceptable text keeps the line edit's Return and focus signals as they were.
class NumberFieldValidator final : public QValidator {
public:
    explicit NumberFieldValidator(QObject* parent) : QValidator(parent) {}

    State validate(QString& input, int&) const override {
        input.replace(kDecimalComma, kDecimalPoint);
        return Acceptable;
    }
};

} // namespace

void MakeNumberField(QLineEdit& edit) {
    if (dynamic_cast<const NumberFieldValidator*>(edit.validator()) == nullptr)
        edit.setValidator(new NumberFieldValidator(&edit));
}

} // namespace platformui
