// Texts put into the query of a request: every byte but the ASCII digits and letters becomes
// "%" and two upper-case hexadecimal digits, so that no typed text can add a parameter, end
// the request line or change where the request goes.
#pragma once

#include <string>

// The bytes as they stand (UTF-8 of a typed text, for one).
std::string PercentEncode(const std::string& bytes);
// The UTF-8 form of a wide text, encoded.
std::string PercentEncodeWide(const std::wstring& text);
