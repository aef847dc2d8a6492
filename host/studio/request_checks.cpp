// request_checks.cpp: the checks, in the order a stranger meets them: where
// the request comes from, whether it carries the token, then its framing.
#include "studio/request_checks.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace studio {

namespace {

// Compares in time that does not depend on where the texts differ.
bool sameToken(const std::string &given, const std::string &token) {
    // Only the length can end the comparison early; texts of equal length are compared over every
    // byte.
    if (given.size() != token.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

bool allDigits(const std::string &text) {
    // An empty text is not a number here.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A Content-Length's digits above `limit`, without overflowing.
bool above(const std::string &digits, std::size_t limit) {
    // Leading zeros are skipped: "000" has no significant digits and counts as 0, never above.
    const std::size_t start = std::min(digits.find_first_not_of('0'), digits.size());
    // More than 18 significant digits count as above without parsing, which keeps stoull within
    // range; with a limit of 10, "0012" parses to 12 and is above.
    return digits.size() - start > 18 || (start < digits.size() && std::stoull(digits.substr(start)) > limit);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

std::string tokenOf(const Request &req) {
    // A token in the query wins; otherwise a GET or HEAD may carry it as the first path segment:
    // "/abc/x" gives "abc", while "/abc" alone gives "".
    if (req.hasParam("token"))
        return req.param("token");
    if ((req.method != "GET" && req.method != "HEAD") || req.path.size() < 2 || req.path[0] != '/')
        return "";
    const std::size_t slash = req.path.find('/', 1);
    return slash == std::string::npos ? "" : req.path.substr(1, slash - 1);
}

bool isLoopbackHost(const std::string &host) {
    // Example: "LOCALHOST:8080" passes, as does "[::1]"; "localhost:" and "localhost:123456" fail,
    // since a port here is one to five digits.
    const std::string name = lowered(host);
    for (const char *loopback : {"127.0.0.1", "localhost", "[::1]"}) {
        const std::string start = loopback;
        if (name == start)
            return true;
        if (name.size() > start.size() + 1 && name.compare(0, start.size(), start) == 0 &&
            name[start.size()] == ':' && name.size() - start.size() <= 6 && allDigits(name.substr(start.size() + 1)))
            return true;
    }
    return false;
}

std::optional<Refusal> refusalOf(const Request &req, const std::string &token, std::size_t maxBodyBytes) {
    // The host is checked before the token, so a request not addressed to the loopback learns
    // nothing about the token.
    if (req.headerCount("Host") != 1 || !isLoopbackHost(req.header("Host")))
        return Refusal{403, "the studio answers only requests addressed to 127.0.0.1 or localhost"};
    const std::string given = tokenOf(req);
    // A request with no token in its query or path is refused outright; otherwise the given text
    // must match exactly.
    if ((given.empty() && !req.hasParam("token")) || !sameToken(given, token))
        return Refusal{403, "a wrong or missing token: open the address toolhost studio printed"};
    // A browser names the page a POST, or a WebSocket (the live socket),
    // comes from; the studio's own page is served from the very address the
    // request is sent to.
    if ((req.method == "POST" || req.path == "/api/live") && req.headerCount("Origin") > 0 &&
        (req.headerCount("Origin") != 1 || lowered(req.header("Origin")) != "http://" + lowered(req.header("Host"))))
        return Refusal{403, "a page of another site may not take steps in the studio"};

    const bool get = req.method == "GET" || req.method == "HEAD";
    // Any method but GET, HEAD and POST is answered as not found.
    if (!get && req.method != "POST")
        return Refusal{404, "there is no such page or request here"};
    if (req.headerCount("Transfer-Encoding") > 0)
        return Refusal{411, "a body must come with its Content-Length, not in chunks"};
    const std::size_t lengths = req.headerCount("Content-Length");
    const std::string length = req.header("Content-Length");
    // Two Content-Length fields, even equal ones, or one with a sign or spaces, are refused.
    if (lengths > 1 || (lengths == 1 && !allDigits(length)))
        return Refusal{400, "the Content-Length is not one plain number"};
    if (get) {
        // A length of "0" (or "00") is allowed on GET and HEAD; any other is refused.
        if (lengths == 1 && above(length, 0))
            return Refusal{400, "a " + req.method + " request carries no body"};
        return std::nullopt;
    }
    if (lengths == 0)
        return Refusal{411, "a body must come with its Content-Length"};
    // The check is on the declared length, before the body is read.
    if (above(length, maxBodyBytes))
        return Refusal{413, "the request is too large: a body may hold " + std::to_string(maxBodyBytes) + " bytes"};
    if (req.headerCount("Content-Encoding") > 1 ||
        (req.headerCount("Content-Encoding") == 1 && lowered(req.header("Content-Encoding")) != "identity"))
        return Refusal{415, "a compressed body is not taken: send it as it is"};
    // The lowered type is searched anywhere in the value, so "Multipart/form-data" is caught too.
    if (lowered(req.header("Content-Type")).find("multipart/") != std::string::npos)
        return Refusal{415, "a multipart body is not taken: send the step as JSON"};
    return std::nullopt;
}

// Always returns a refusal, judged from the raw header text alone: chunking first, then a single
// plain length read as too large, and anything else as a bad length.
Refusal framingRefusal(std::string_view header) {
    std::vector<std::string> lengths;
    bool chunked = false;
    for (std::size_t start = 0; start < header.size();) {
        const std::size_t end = std::min(header.find("\r\n", start), header.size());
        // Lines are lowered whole, so names match in any case; lines without a colon are passed
        // over.
        const std::string line = lowered(std::string(header.substr(start, end - start)));
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
            // Spaces and tabs are trimmed from both ends of the value; an all-blank value becomes
            // empty and so is not a plain number.
            value.erase(std::min(value.find_last_not_of(" \t") + 1, value.size()));
            if (name == "transfer-encoding")
                chunked = true;
            else if (name == "content-length")
                lengths.push_back(value);
        }
        // Lines end at "\r\n"; past the last one, start moves beyond the end and the loop stops.
        start = end + 2;
    }
    if (chunked)
        return Refusal{411, "a body must come with its Content-Length, not in chunks"};
    if (lengths.size() == 1 && allDigits(lengths.front()))
        return Refusal{413, "the request is too large: its Content-Length is beyond any body the studio takes"};
    return Refusal{400, "the Content-Length is not one plain number"};
}

} // namespace studio
