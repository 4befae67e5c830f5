#pragma once

#include <optional>
#include <string_view>

// What makes a number of the text an operator typed into a field. Every number field of the
// programs reads its text through here, each with the rules of its kind; settings, material
// files and the wire are read with ParseDecimal (NumericLocale.h), whose meaning this leaves
// alone.
namespace platform {

// What a kind of field takes besides digits.
struct TypedNumberRules {
    bool decimal = true; // one decimal point; false: whole numbers only
    bool minus = false;  // one minus sign before the digits
    bool padded = false; // blanks (spaces, tabs) before and after: dialogs show numbers padded
};

// The fields of dialogs and settings pages: a number with its sign, as printf pads it.
inline constexpr TypedNumberRules kDialogNumber{true, true, true};
inline constexpr TypedNumberRules kDialogWholeNumber{false, true, true};

// The text as a number: digits with at most one decimal point, a comma counting as the point
// (the keypad's decimal key types one under a German keyboard layout), a minus and blanks
// around where the rules let them stand. Nothing else makes a number: no exponent ("2e5"), no
// blank or other character between the digits ("2 5", "2a5"), no plus sign, hex, "inf" or
// "nan", and no text without a digit ("", ".", "-"). Such a text gives none, so that a field
// never takes other digits than those typed. Exact to the nearest double; -0 reads as 0.
std::optional<double> ReadTypedNumber(std::string_view text, TypedNumberRules rules);

} // namespace platform
