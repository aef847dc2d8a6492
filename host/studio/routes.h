// routes.h: what the studio answers a request that passed its checks: the
// page's files, and the session's requests. Every answer is whole (a Range
// is not honoured) and sent as it is, never compressed; every error answer
// is JSON {"error": "..."}, so the page (or a person with curl) reads what
// went wrong.
#pragma once

#include "studio/request.h"
#include "studio/studio.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace studio {

struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // beside those every answer has
};

// The revision of the recording a page already holds the steps of, when its
// "since" parameter gives one.
std::optional<long> sinceOf(const Request &req);

// {"error": message} with that status.
Answer errorAnswer(int status, const std::string &message);

// The page's own files, the page with the session's token in it; nothing
// when the path names none of them. Answered at once.
std::optional<Answer> pageAnswer(const Request &req, const std::string &token);

// The session's requests (state, step, undo, redo, the scenario), or 404. A step
// may take as long as the module takes to play it; a failure is a 500 with
// a message, never an exception.
Answer sessionAnswer(Studio &studio, const Request &req);

} // namespace studio
