// session_worker.cpp: the session in the worker child, and its requests.
#include "session_worker.h"

#include "input_error.h"
#include "replay.h"
#include "state.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <stdexcept>

namespace studio {

using nlohmann::json;

namespace {

// The worker child's own state, kept between requests.
struct SessionInChild {
    toolhost::Scenario scenario;
    std::unique_ptr<toolhost::Session> session;
};

json stateReply(SessionInChild &s, process::Child &child) {
    child.mark("the drawing and reading after the last step");
    return {{"state", stateJson(*s.session, s.scenario)}};
}

toolhost::Session &started(SessionInChild &s) {
    if (!s.session)
        throw std::runtime_error("the session has not started");
    return *s.session;
}

void markStep(process::Child &child, const toolhost::Step &step) {
    child.mark("step " + std::to_string(step.number) + " (" + toolhost::actionName(step.action) + ")");
}

json start(SessionInChild &s, const json &, process::Child &child) {
    if (s.session)
        throw std::runtime_error("the session has started already");
    child.mark("its loading");
    s.session = std::make_unique<toolhost::Session>(s.scenario);
    for (const toolhost::Step &step : s.scenario.steps) {
        markStep(child, step);
        s.session->play(step);
    }
    // From here on, steps come from the page: messages name the studio, as
    // the parent's recording does.
    s.scenario.file = "studio";
    for (toolhost::Step &step : s.scenario.steps)
        step.line = 0;
    return stateReply(s, child);
}

json play(SessionInChild &s, const json &request, process::Child &child) {
    toolhost::Session &session = started(s);
    toolhost::Step step = toolhost::parseStep(request.at("step").get<std::string>(), s.scenario, "step");
    step.number = request.at("number").get<int>();
    markStep(child, step);
    session.play(step);
    return stateReply(s, child);
}

json state(SessionInChild &s, const json &, process::Child &child) {
    started(s);
    return stateReply(s, child);
}

using RequestKind = json (*)(SessionInChild &, const json &, process::Child &);

const std::map<std::string, RequestKind> requestKinds = {
    {"start", start},
    {"play", play},
    {"state", state},
};

} // namespace

process::Worker::Handler sessionHandler(toolhost::Scenario recording) {
    auto held = std::make_shared<SessionInChild>();
    held->scenario = std::move(recording);
    return [held](const std::string &text, process::Child &child) {
        const json request = json::parse(text);
        const auto kind = requestKinds.find(request.at("request").get<std::string>());
        if (kind == requestKinds.end())
            throw std::runtime_error("no request \"" + request.at("request").get<std::string>() + "\"");
        return kind->second(*held, request, child).dump();
    };
}

} // namespace studio
