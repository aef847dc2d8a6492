// request.h: a request as the studio's checks and routes see it, whatever
// read it off the connection: its method, its target split into a decoded
// path and parameters, its header fields as sent, and its body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace studio {

struct Request {
    std::string method;
    std::string target; // as sent
    std::string path;   // percent-decoded
    std::vector<std::pair<std::string, std::string>> params;  // the query's, decoded
    std::vector<std::pair<std::string, std::string>> headers; // names as sent
    std::string body;

    // Header names are compared without regard to case.
    std::size_t headerCount(std::string_view name) const;
    // The first field of that name, or "".
    std::string header(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    // The first parameter of that name, or "".
    std::string param(std::string_view name) const;
};

// Splits `target` ("/path?a=1&b=2") into the request's path and parameters,
// decoding %XX escapes (and '+' as a space in the query). False when an
// escape is malformed, or the path or a parameter is not UTF-8.
bool readTarget(const std::string &target, Request &request);

bool isUtf8(std::string_view text);

} // namespace studio
