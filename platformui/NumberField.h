#pragma once

class QLineEdit;

namespace platformui {

// What the keys of a number field may put into it.
enum class NumberKeys {
    Any,    // every key: the field's own check refuses a text that is no number
    Number, // digits, the decimal point and the minus sign: other keys are ignored
};

// Makes `edit` a field for a number. A decimal comma, typed or pasted, becomes the decimal point
// at once and shows as one: under a German keyboard layout the keypad's decimal key types a
// comma, and every number is read in the "C" format, where "2,5" reads as 2, or as 25 once the
// comma is dropped. Nothing else of the text is changed or dropped, neither a minus sign nor a
// second point, so that a text that is no number ("1,2,3") reaches the field's own check and is
// refused there, in sight, rather than taken with its digits closed up. A field made a number
// field before stays as it was made.
void MakeNumberField(QLineEdit& edit, NumberKeys keys = NumberKeys::Any);

} // namespace platformui
