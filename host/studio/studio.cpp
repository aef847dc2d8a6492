// studio.cpp: each change is a whole replay in a child process; the child
// sends the state back as one JSON line.
#include "studio/studio.h"

#include "validate/child.h"
#include "replay/files.h"
#include "replay/input_error.h"
#include "replay/modules.h"
#include "replay/session.h"
#include "replay/scenario_writer.h"
#include "studio/state.h"

#include <filesystem>
#include <iostream>

namespace studio {

using nlohmann::json;
using replay::Action;
using replay::Scenario;
using replay::Step;

namespace {

// A module file named by its path is kept as an absolute path, so that the
// saved scenario finds it from wherever it is saved.
Scenario withModuleFound(Scenario scenario) {
    const bool path = scenario.module.find('/') != std::string::npos ||
                      (scenario.module.size() > 2 && scenario.module.compare(scenario.module.size() - 2, 2, ".p") == 0);
    if (path)
        scenario.module = std::filesystem::absolute(replay::modulePath(scenario.module, scenario.folder)).string();
    return scenario;
}

bool sameDragButton(const Step &a, const Step &b) {
    return a.action == Action::nudge && b.action == Action::nudge && a.control == b.control && a.nth == b.nth;
}

// A framing is the viewport's whole state: a second one in a row for the
// same viewport leaves nothing of the first.
bool sameViewFramed(const Step &a, const Step &b) {
    return a.action == Action::frame && b.action == Action::frame && a.viewport == b.viewport;
}

} // namespace

struct Studio::Played {
    enum class How { played, refused, crashed } how = How::played;
    json state;          // played
    std::string message; // refused, crashed
};

Studio::Studio(Scenario scenario, Options options) : recording_(withModuleFound(std::move(scenario))),
                                                       options_(std::move(options)) {
    const Played played = replayAll();
    if (played.how == Played::How::refused)
        throw replay::InputError(played.message);
    // From here on, steps come from the page: messages name the studio, not
    // a line of the file.
    recording_.file = "studio";
    for (Step &step : recording_.steps)
        step.line = 0;
    if (played.how == Played::How::crashed) {
        crash_ = json{{"step", recording_.steps.size()}, {"message", played.message}};
        std::cerr << "toolhost studio: " << played.message << "\n";
    } else {
        state_ = played.state;
    }
    record();
}

Studio::Played Studio::replayAll() const {
    json state;
    const validate::ChildOutcome outcome = validate::runInChild(
        [&](validate::Reporter &reporter) {
            reporter.at("its loading");
            replay::Session session(recording_);
            for (const Step &step : recording_.steps) {
                reporter.at("step " + std::to_string(step.number) + " (" + replay::actionName(step.action) + ")");
                session.play(step);
            }
            reporter.at("the drawing and reading after the last step");
            reporter.note(stateJson(session, recording_).dump());
        },
        options_.stepSeconds);

    Played played;
    using Status = validate::ChildOutcome::Status;
    switch (outcome.status) {
    case Status::passed:
    case Status::failed: // only a leak fails a child that ran to its end; the state is sound
        if (outcome.notes.empty()) {
            played.how = Played::How::refused;
            played.message = "the replay gave no state";
            break;
        }
        played.state = json::parse(outcome.notes.back(), nullptr, false);
        if (played.state.is_discarded()) {
            played.how = Played::How::refused;
            played.message = "the replay gave a state that is not JSON";
        }
        break;
    case Status::error:
        played.how = Played::How::refused;
        played.message = outcome.findings.empty() ? "the step was refused" : outcome.findings.front();
        break;
    case Status::crashed:
    case Status::timedOut: {
        played.how = Played::How::crashed;
        played.message = "the module " + std::string(outcome.status == Status::crashed ? "crashed" : "hung") +
                         " during " + outcome.lastStep + ": " + outcome.death;
        break;
    }
    }
    return played;
}

Reply Studio::replyLocked(int status) const {
    json steps = json::array();
    for (const Step &step : recording_.steps)
        steps.push_back(replay::stepText(step));
    json body = {{"state", state_}, {"steps", steps}};
    if (crash_)
        body["crash"] = *crash_;
    return {status, body};
}

Reply Studio::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replyLocked(200);
}

Reply Studio::step(const std::string &body) {
    std::lock_guard<std::mutex> lock(mutex_);
    Step step;
    try {
        step = replay::parseStep(body, recording_, "step");
    } catch (const replay::InputError &e) {
        return {400, {{"error", e.what()}}};
    }
    if (crash_)
        return {409, {{"error", "the module crashed in step " + crash_->at("step").dump() +
                                    ": undo that step to go on, or save the scenario to replay the crash"}}};

    const Scenario kept = recording_;
    if (!recording_.steps.empty() && sameDragButton(recording_.steps.back(), step)) {
        Step &last = recording_.steps.back();
        last.positions.insert(last.positions.end(), step.positions.begin(), step.positions.end());
    } else if (!recording_.steps.empty() && sameViewFramed(recording_.steps.back(), step)) {
        step.number = recording_.steps.back().number;
        recording_.steps.back() = step;
    } else {
        recording_.steps.push_back(step);
    }
    const Played played = replayAll();
    switch (played.how) {
    case Played::How::refused:
        recording_ = kept;
        return {409, {{"error", played.message}}};
    case Played::How::crashed:
        crash_ = json{{"step", recording_.steps.size()}, {"message", played.message}};
        std::cerr << "toolhost studio: " << played.message
                  << "\n  The studio goes on: undo the step, or save the scenario to replay the crash.\n";
        break;
    case Played::How::played:
        state_ = played.state;
        break;
    }
    record();
    return replyLocked(200);
}

Reply Studio::undo() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Step> &steps = recording_.steps;
    if (steps.empty())
        return {409, {{"error", "there is no step to undo"}}};
    // A mouse drag goes as a whole: back to its press.
    if (steps.back().action == Action::up || steps.back().action == Action::move) {
        std::size_t press = steps.size();
        while (press > 0 && steps[press - 1].action != Action::down)
            --press;
        steps.resize(press > 0 ? press - 1 : steps.size() - 1);
    } else {
        steps.pop_back();
    }
    const Played played = replayAll();
    crash_.reset();
    if (played.how == Played::How::played) {
        state_ = played.state;
    } else {
        // The steps before this one played when they were taken; a module
        // that now behaves otherwise is reported the same way.
        crash_ = json{{"step", steps.size()}, {"message", played.message}};
    }
    record();
    return replyLocked(200);
}

std::string Studio::scenarioFile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replay::scenarioText(recording_);
}

void Studio::record() {
    if (options_.recordPath.empty())
        return;
    try {
        replay::writeFileWhole(options_.recordPath, replay::scenarioText(recording_));
    } catch (const std::exception &e) {
        std::cerr << "toolhost studio: cannot record the steps: " << e.what() << "\n";
    }
}

} // namespace studio
