/*
 * Walks the reply once through a small state machine that follows tags, attribute names and quoted
 * values, and calls the sink as soon as a "named" element under the root has shown its name, lat
 * and lon, in whatever order they come. The running depth tells the root's direct children from
 * deeper elements. The collected values are emptied at each "<" that opens a tag, so none carries
 * over to the next element.
 */
#include "online/SearchReply.h"

namespace {

// Letters as the C locale knows them: only ASCII.
bool IsNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

} // namespace

void ScanSearchReply(const char* body, int length, const SearchResultSink& add)
{
    if (!body || length <= 0)
        return;
    enum { Outside, ElementName, BetweenAttributes, AttributeName, AfterEquals, InValue };
    int state = Outside;
    std::string element, attribute, value, name, lat, lon;
    char quote = 0;
    // What the next ">" adds to the depth: 1 for an opening tag, -1 for a closing one, 0 for
    // an empty-element tag.
    int step = 0;
    // Changes only at a tag's ">", so a direct child's attributes are read while it is 1: the
    // root's ">" has raised it from 0 and the child's own has not come yet. A prolog "<?xml
    // version=...?>" leaves it at 0, since the blank after "xml" leads back to Outside.
    int depth = 0;
    for (int i = 0; i < length; ++i) {
        const char c = body[i];
        const auto u = static_cast<unsigned char>(c);
        switch (state) {
        case Outside:
            if (c == '<') {
                element.clear();
                name.clear();
                lat.clear();
                lon.clear();
                step = 1;
                state = ElementName;
            }
            break;
        case ElementName:
            if (IsNameChar(u)) {
                element += c;
            } else if (c == '>') {
                depth += step;
                state = Outside;
            } else if (c == '/') {
                if (element.empty()) {
                    step = -1;
                } else {
                    step = 0;
                    state = BetweenAttributes;
                }
            } else {
                state = BetweenAttributes;
            }
            break;
        case BetweenAttributes:
            if (IsNameChar(u)) {
                attribute.assign(1, c);
                state = AttributeName;
            } else if (c == '>') {
                depth += step;
                state = Outside;
            } else if (c == '/') {
                step = 0;
            }
            break;
        case AttributeName:
            if (IsNameChar(u))
                attribute += c;
            else if (c == '=')
                state = AfterEquals;
            else
                state = Outside;
            break;
        case AfterEquals:
            if (c == '"' || c == '\'') {
                quote = c;
                value.clear();
                state = InValue;
            } else {
                state = Outside;
            }
            break;
        case InValue:
            // Only the kind of quote that opened the value ends it, so ">" and "/" inside it are
            // plain text.
            if (c != quote) {
                value += c;
                break;
            }
            if (attribute == "name")
                name = value;
            else if (attribute == "lat")
                lat = value;
            else if (attribute == "lon")
                lon = value;
            if (element == "named" && !name.empty() && !lat.empty() && !lon.empty()) {
                if (depth == 1)
                    add(name, lat, lon);
                // Keeps a further attribute of the same element from reporting the place again.
                name.clear();
            }
            state = BetweenAttributes;
            break;
        }
    }
}
