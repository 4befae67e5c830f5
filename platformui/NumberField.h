#pragma once

class QLineEdit;

namespace platformui {

// Makes `edit` a field for a number. A decimal comma, typed or pasted, becomes the decimal point
// at once and shows as one: under a German keyboard layout the keypad's decimal key types a
// comma, and every number is read in the "C" format, where "2,5" reads as 2, or as 25 once the
// comma is dropped. Nothing else of the text is changed or dropped, no letter, blank, sign or
// second point, so that a text that is no number ("1,2,3", "2a5") reaches the field's own check
// and is refused there, in sight, rather than taken with its digits closed up.
void MakeNumberField(QLineEdit& edit);

} // namespace platformui
