/*
 * Converts a label only when every character is a digit, so "100" becomes 30.48 metres before
 * formatting.
 */
#include "display/HeightLabel.h"

#include "foundation/Formatting.h"

std::wstring ConvertHeightLabel(const wchar_t* label)
{
    if (!label || !*label)
        return std::wstring();
    for (const wchar_t* p = label; *p; ++p)
        if (*p < L'0' || *p > L'9')
            return label;
    return FormatAltitude(ParseDoubleW(label) * 0.3048);
}
