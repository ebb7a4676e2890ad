// The reply of the place-name search: an XML document whose "named" elements directly under
// the root carry the attributes "name" (UTF-8), "lat" and "lon" (decimal degrees). The reply
// is scanned byte by byte rather than parsed, so that a reply cut short at the client's limit
// still yields the places before the cut, and anything malformed is simply passed over.
#pragma once

#include <functional>
#include <string>

// Called once per place found, with the attribute values as they stand in the reply.
using SearchResultSink = std::function<void(const std::string& name, const std::string& lat, const std::string& lon)>;

// Scans length bytes of body (null or a length <= 0: nothing).
void ScanSearchReply(const char* body, int length, const SearchResultSink& add);
