// The text of a height label: contour lines and summits carry their height in feet as
// bare digits; they are shown in the user's altitude unit.
#pragma once

#include <string>

// Null or empty: empty text. Digits only: feet converted to the altitude text. Anything
// else: unchanged.
std::wstring ConvertHeightLabel(const wchar_t* label);
