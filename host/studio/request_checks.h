// request_checks.h: what the server refuses before it reads a body or
// reaches a route, decided from the request line and headers alone.
#pragma once

#include "studio/request.h"

#include <optional>
#include <string>
#include <string_view>

namespace studio {

struct Refusal {
    int status;
    std::string message;
};

// True for the names this machine's loopback address goes by, with or
// without a port: 127.0.0.1, localhost, [::1]. A page served from any other
// name (a name an attacker's DNS points at 127.0.0.1) is refused, so that no
// other site's page can talk to the studio.
bool isLoopbackHost(const std::string &host);

// The token a request carries: its "token" parameter, or, on a GET or HEAD
// without one, the first step of its path. The page's scripts import each
// other by addresses relative to their own, which keep no query, so the
// page loads them under the token: /TOKEN/studio.js. Empty when it carries
// none.
std::string tokenOf(const Request &req);

// Why a request is refused before its body is read, or nothing when it may
// go on: a Host that is not the loopback (403), a wrong or missing token
// (403), a POST or the live socket's upgrade from a page of another origin,
// or of none ("null") (403), a
// method no route takes (404), a body whose length is not given (411), one
// too large (413) or compressed or multipart (415), a length that is not a
// number (400) or a body on a GET (400).
std::optional<Refusal> refusalOf(const Request &req, const std::string &token, std::size_t maxBodyBytes);

// The refusal of a request whose header the reader could not take because
// of its length fields (`header`: its lines as sent): a body in chunks
// (411), one length too large to be a number (413), or lengths that
// disagree or are not numbers (400).
Refusal framingRefusal(std::string_view header);

} // namespace studio
