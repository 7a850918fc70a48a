// The form encoding and the header check that the curl and the browser HTTP clients share.
#include "net/Http.h"

// What every implementation of the client shares: the form's encoding and the check of header lines.
namespace qv::net {

namespace {

// Letters, digits and the punctuation HTTP allows in a token pass; a space, a colon, control
// characters and bytes from 0x80 up do not.
bool isTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~': return true;
        default: return false;
    }
}

}  // namespace

// An empty name is refused, an empty value is not. In the value only CR, LF and NUL are barred:
// the first two would end the header line, and a NUL would cut the text short where it is passed
// on as a C string.
bool HttpClient::validHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!isTokenChar(c)) return false;
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

// One bad header refuses the whole request, so nothing is sent with a header left out.
std::optional<HttpResult> HttpClient::refusedHeaders(const Fields& headers) {
    for (const auto& [name, value] : headers) {
        if (!validHeader(name, value)) {
            HttpResult bad;
            bad.transportError = true;
            bad.errorText = "invalid request header name or value";
            return bad;
        }
    }
    return std::nullopt;
}

void HttpClient::setOptions(HttpOptions opts) { opts_ = std::move(opts); }

// The pair "a b", "x&y" becomes a%20b=x%26y. An empty value still leaves its "name=", and an empty
// form gives an empty string.
std::string HttpClient::encodeForm(const Fields& form) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, const std::string& s) {
        // Read as unsigned, a byte above 0x7F shifts down to an index from 8 to 15 instead of a
        // negative one: C3 A9 gives %C3%A9.
        for (unsigned char c : s) {
            const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                    c == '-' || c == '.' || c == '_' || c == '~';
            if (unreserved) {
                out.push_back(static_cast<char>(c));
            } else {
                out.push_back('%');
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0F]);
            }
        }
    };
    std::string out;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (i) out.push_back('&');
        encode(out, form[i].first);
        out.push_back('=');
        encode(out, form[i].second);
    }
    return out;
}

}  // namespace qv::net
