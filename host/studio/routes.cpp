// routes.cpp: the page's files from the program itself, and the session's
// requests as calls of the Studio.
#include "studio/routes.h"

#include "studio/base64.h"
#include "studio/page.h"

#include <nlohmann/json.hpp>

namespace studio {

using nlohmann::json;

namespace {

// Request data may hold any bytes: what is not UTF-8 is replaced, never a
// reason to throw while answering.
std::string jsonText(const json &value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Answer jsonAnswer(const Reply &reply) { return {reply.status, "application/json", jsonText(reply.body), {}}; }

struct PageFile {
    const char *path, *file, *type;
};

const PageFile pageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/studio.js", "studio.js", "text/javascript; charset=utf-8"},
    {"/framing.js", "framing.js", "text/javascript; charset=utf-8"},
    {"/timeline.js", "timeline.js", "text/javascript; charset=utf-8"},
    {"/studio.css", "studio.css", "text/css; charset=utf-8"},
};

Answer answerSession(Studio &studio, const Request &req) {
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (get && req.path == "/api/state")
        return jsonAnswer(studio.current(sinceOf(req)));
    if (req.method == "POST" && req.path == "/api/step")
        return jsonAnswer(studio.step(req.body, sinceOf(req)));
    if (req.method == "POST" && req.path == "/api/undo")
        return jsonAnswer(studio.undo(sinceOf(req)));
    if (req.method == "POST" && req.path == "/api/redo")
        return jsonAnswer(studio.redo(sinceOf(req)));
    if (get && req.path == "/api/scene.glb") {
        const Reply reply = studio.query({{"request", "gltf"}});
        if (reply.status != 200)
            return jsonAnswer(reply);
        // The worker's reply is not trusted: a "glb" that is not base64 is
        // an error, not a file.
        const auto glb = reply.body.contains("glb") && reply.body["glb"].is_string()
                             ? fromBase64(reply.body["glb"].get<std::string>())
                             : std::nullopt;
        if (!glb)
            return errorAnswer(409, "the studio's worker did not give the scene");
        return {200, "model/gltf-binary", *glb, {{"Content-Disposition", "attachment; filename=\"studio-scene.glb\""}}};
    }
    if (get && req.path == "/api/scenario")
        return {200, "application/json", studio.scenarioFile(),
                {{"Content-Disposition", "attachment; filename=\"studio-scenario.json\""}}};
    return errorAnswer(404, "there is no such page or request here: " + req.method + " " + req.path);
}

} // namespace

std::optional<long> sinceOf(const Request &req) {
    const std::string text = req.param("since");
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(text);
}

Answer errorAnswer(int status, const std::string &message) {
    return {status, "application/json", jsonText({{"error", message}}), {}};
}

std::optional<Answer> pageAnswer(const Request &req, const std::string &token) {
    if (req.method != "GET" && req.method != "HEAD")
        return std::nullopt;
    // A file may be asked for under the token (/TOKEN/studio.js), as the
    // page's scripts ask for each other; the page itself only at "/".
    std::string path = req.path;
    const std::string under = "/" + token + "/";
    if (!req.hasParam("token") && path.size() > under.size() && path.compare(0, under.size(), under) == 0)
        path.erase(0, under.size() - 1);
    for (const PageFile &page : pageFiles) {
        if (path != page.path)
            continue;
        std::string text(pageFile(page.file));
        if (path != "/")
            return Answer{200, page.type, std::move(text), {}};
        const std::string mark = "@TOKEN@";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), token);
        return Answer{200, page.type, std::move(text), {}};
    }
    return std::nullopt;
}

Answer sessionAnswer(Studio &studio, const Request &req) {
    try {
        return answerSession(studio, req);
    } catch (const std::exception &e) {
        try {
            return errorAnswer(500, std::string("the studio failed: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return {500, "application/json", R"({"error": "the studio failed to answer this request"})", {}};
}

} // namespace studio
