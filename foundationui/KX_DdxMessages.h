#pragma once

// The dialog framework's standard messages for refused field input, and the parsing that decides
// what a field's text is: the pages' data exchange and the plain dialogs use the same words.

#include <cstddef>
#include <cstdint>
#include <string>

// The framework's standard messages.
namespace kx_ddx {
inline constexpr const char* kEnterInteger = "Please enter an integer.";
inline constexpr const char* kEnterNumber = "Please enter a number.";
std::string IntegerRangeMessage(std::int32_t min, std::int32_t max);
std::string NumberRangeMessage(double min, double max);
std::string TooManyCharactersMessage(std::size_t max);
// A field's whole text as a number (platform::ReadTypedNumber with a sign and blanks around);
// false for a text that is none, and for a whole number beyond 32 bits.
bool ParseInteger(const std::string& text, std::int32_t& value);
bool ParseNumber(const std::string& text, double& value);
// A field's text checked as a whole number from min to max: the framework's message refusing it,
// or empty when it is one, and then the number in `value`.
std::string CheckInteger(const std::string& text, std::int32_t min, std::int32_t max,
                         std::int32_t& value);
// printf with one double argument.
std::string FormatNumber(const char* format, double value);
// The caption of the pages' message boxes: the application's name.
std::string Caption();
} // namespace kx_ddx
