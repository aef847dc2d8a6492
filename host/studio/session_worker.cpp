// session_worker.cpp: the session in the worker child, and its requests.
#include "studio/session_worker.h"

#include "replay/input_error.h"
#include "replay/session.h"
#include "studio/base64.h"
#include "studio/state.h"
#include "gltf/scene_file.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <stdexcept>

namespace studio {

using nlohmann::json;

namespace {

// The worker child's own state, kept between requests.
struct SessionInChild {
    replay::Scenario scenario;
    std::unique_ptr<replay::Session> session;
};

json stateReply(SessionInChild &s, process::Child &child) {
    child.mark("the drawing and reading after the last step");
    return {{"state", stateJson(*s.session, s.scenario)}};
}

replay::Session &started(SessionInChild &s) {
    if (!s.session)
        throw std::runtime_error("the session has not started");
    return *s.session;
}

void markStep(process::Child &child, const replay::Step &step) {
    child.mark("step " + std::to_string(step.number) + " (" + replay::actionName(step.action) + ")");
}

json start(SessionInChild &s, const json &, process::Child &child) {
    if (s.session)
        throw std::runtime_error("the session has started already");
    child.mark("its loading");
    s.session = std::make_unique<replay::Session>(s.scenario);
    for (const replay::Step &step : s.scenario.steps) {
        markStep(child, step);
        s.session->play(step);
    }
    // From here on, steps come from the page: messages name the studio, as
    // the parent's recording does.
    s.scenario.file = "studio";
    for (replay::Step &step : s.scenario.steps)
        step.line = 0;
    return stateReply(s, child);
}

json play(SessionInChild &s, const json &request, process::Child &child) {
    replay::Session &session = started(s);
    replay::Step step = replay::parseStep(request.at("step").get<std::string>(), s.scenario, "step");
    step.number = request.at("number").get<int>();
    markStep(child, step);
    session.play(step);
    return stateReply(s, child);
}

json state(SessionInChild &s, const json &, process::Child &child) {
    started(s);
    return stateReply(s, child);
}

// The scene with the keys the session made, as a .glb in base64.
json sceneGlb(SessionInChild &s, const json &, process::Child &child) {
    replay::Session &session = started(s);
    child.mark("writing the scene as glTF");
    return {{"glb", toBase64(gltf::writeScene(session.host().scene, s.scenario.sceneKept.get(), true))}};
}

using RequestKind = json (*)(SessionInChild &, const json &, process::Child &);

const std::map<std::string, RequestKind> requestKinds = {
    {"start", start},
    {"play", play},
    {"state", state},
    {"gltf", sceneGlb},
};

} // namespace

process::Worker::Handler sessionHandler(replay::Scenario recording) {
    auto held = std::make_shared<SessionInChild>();
    held->scenario = std::move(recording);
    return [held](const std::string &text, process::Child &child) {
        const json request = json::parse(text);
        const auto kind = requestKinds.find(request.at("request").get<std::string>());
        if (kind == requestKinds.end())
            throw std::runtime_error("no request \"" + request.at("request").get<std::string>() + "\"");
        // A module's labels are its own bytes: text that is not UTF-8 is
        // sent with replacement characters rather than refused.
        return kind->second(*held, request, child).dump(-1, ' ', false, json::error_handler_t::replace);
    };
}

} // namespace studio
