// studio.cpp: the recording, kept in the parent, and the session, kept in a
// worker child (session_worker.h) that plays each step as it comes. Only a
// new worker replays the recording: at the start, after Undo, after a step
// was refused, and after the module crashed or hung.
#include "studio/studio.h"

#include "replay/files.h"
#include "replay/input_error.h"
#include "replay/modules.h"
#include "replay/scenario_writer.h"
#include "studio/session_worker.h"

#include <algorithm>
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
// same viewport leaves nothing of the first but the window size, where the
// second gives none.
bool sameViewFramed(const Step &a, const Step &b) {
    return a.action == Action::frame && b.action == Action::frame && a.viewport == b.viewport;
}

// The page's line for a step is the step as the file holds it, but a drag
// button held long lists only its last positions and, in "positionsBefore",
// how many came before them: a held button's line, sent again at each
// event, costs the same however long it is held.
constexpr std::size_t positionsShown = 16;

std::string lineOf(const Step &step) {
    if (step.action != Action::nudge || step.positions.size() <= positionsShown)
        return replay::stepText(step);
    Step shown;
    shown.action = step.action;
    shown.control = step.control;
    shown.nth = step.nth;
    shown.modifier = step.modifier;
    shown.positions.assign(step.positions.end() - static_cast<std::ptrdiff_t>(positionsShown), step.positions.end());
    std::string line = replay::stepText(shown);
    line.pop_back(); // its closing brace
    return line + ", \"positionsBefore\": " + std::to_string(step.positions.size() - positionsShown) + "}";
}

// The revisions whose first changed line is kept: a page further behind
// gets the whole recording.
constexpr std::size_t revisionsKept = 1024;

} // namespace

struct Studio::Played {
    enum class How { played, refused, crashed } how = How::played;
    json reply;          // played: the worker's reply
    std::string message; // refused, crashed
};

Studio::Studio(Scenario scenario, Options options) : recording_(withModuleFound(std::move(scenario))),
                                                       options_(std::move(options)) {
    if (!options_.recordPath.empty())
        recordFile_ = std::make_unique<replay::RecordingFile>(options_.recordPath);
    const Played played = startWorker();
    if (played.how == Played::How::refused)
        throw replay::InputError(played.message);
    // From here on, steps come from the page: messages name the studio, not
    // a line of the file.
    recording_.file = "studio";
    for (Step &step : recording_.steps) {
        step.line = 0;
        lines_.push_back(lineOf(step));
    }
    if (played.how == Played::How::crashed) {
        crash_ = json{{"step", recording_.steps.size()}, {"message", played.message}};
        std::cerr << "toolhost studio: " << played.message << "\n";
    } else {
        state_ = played.reply.at("state");
    }
    foldRecord();
}

// The appended steps are folded into the scenario's list as the studio
// ends, so the file reads as any other scenario.
Studio::~Studio() { foldRecord(); }

Studio::Played Studio::startWorker() {
    worker_.reset();
    worker_ = std::make_unique<process::Worker>(sessionHandler(recording_));
    return ask({{"request", "start"}});
}

// The worker's bytes are not trusted: a reply that is not the JSON object
// asked for ends the worker as a crash would.
Studio::Played Studio::ask(const json &request) {
    if (!worker_) {
        const Played started = startWorker();
        if (started.how != Played::How::played)
            return started;
    }
    const process::Ending ending = worker_->ask(request.dump(), options_.stepSeconds);
    Played played;
    using How = process::Ending::How;
    const std::string where = ending.mark.empty() ? "its answer" : ending.mark;
    switch (ending.how) {
    case How::returned:
    {
        played.reply = json::parse(ending.payload, nullptr, false);
        const bool wantsState = request.at("request") == "start" || request.at("request") == "play";
        if (played.reply.is_object() && (!wantsState || played.reply.contains("state")))
            return played;
    }
        played.how = Played::How::crashed;
        played.message = "the module broke the studio's worker during " + where + ": its answer is not the state";
        break;
    case How::threw:
        played.how = Played::How::refused;
        played.message = ending.message;
        return played;
    case How::crashed:
    case How::timedOut:
        played.how = Played::How::crashed;
        played.message = "the module " + std::string(ending.how == How::crashed ? "crashed" : "hung") + " during " +
                         where + ": " + ending.message;
        break;
    case How::untrusted:
        played.how = Played::How::crashed;
        played.message = "the module broke the studio's worker during " + where + ": " + ending.message;
        break;
    }
    worker_.reset();
    return played;
}

Reply Studio::replyLocked(int status, std::optional<long> since) const {
    std::size_t from = 0;
    if (since && *since <= revision_ && revision_ - *since <= static_cast<long>(firstChanged_.size())) {
        from = lines_.size();
        for (long r = *since; r < revision_; ++r)
            from = std::min(from, firstChanged_[firstChanged_.size() - static_cast<std::size_t>(revision_ - r)]);
    }
    json steps = json::array();
    for (std::size_t i = from; i < lines_.size(); ++i)
        steps.push_back(lines_[i]);
    json body = {{"state", state_}, {"steps", steps}, {"stepsFrom", from}, {"revision", revision_}};
    if (crash_)
        body["crash"] = *crash_;
    return {status, body};
}

Reply Studio::current(std::optional<long> since) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replyLocked(200, since);
}

void Studio::changed(std::size_t firstChanged) {
    lines_.resize(std::min(lines_.size(), firstChanged));
    for (std::size_t i = lines_.size(); i < recording_.steps.size(); ++i)
        lines_.push_back(lineOf(recording_.steps[i]));
    ++revision_;
    firstChanged_.push_back(firstChanged);
    if (firstChanged_.size() > revisionsKept)
        firstChanged_.pop_front();
}

Reply Studio::step(const std::string &body, std::optional<long> since) {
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

    // A worker that is there holds the steps before this one, and plays
    // only this one; a new one replays them all, this one included. A
    // framing that takes the place of the one before is played over it:
    // the viewport ends framed as the new step says either way.
    const bool joins = !recording_.steps.empty() && sameDragButton(recording_.steps.back(), step);
    const bool replaces = !joins && !recording_.steps.empty() && sameViewFramed(recording_.steps.back(), step);
    const std::optional<Step> replaced = replaces ? std::optional<Step>(recording_.steps.back()) : std::nullopt;
    if (replaces) {
        step.number = recording_.steps.back().number;
        // A framing without a size keeps the window the one before gave.
        if (step.width == 0) {
            step.width = replaced->width;
            step.height = replaced->height;
        }
    }
    const json request = {{"request", "play"},
                          {"step", replay::stepText(step)},
                          {"number", joins ? recording_.steps.back().number : step.number}};
    const std::size_t firstChanged = recording_.steps.size() - (joins || replaces ? 1 : 0);
    if (joins) {
        Step &last = recording_.steps.back();
        last.positions.insert(last.positions.end(), step.positions.begin(), step.positions.end());
    } else if (replaces) {
        recording_.steps.back() = step;
    } else {
        recording_.steps.push_back(step);
    }
    const Played played = worker_ ? ask(request) : startWorker();
    switch (played.how) {
    case Played::How::refused:
        // The refused step may have half-played in the worker (a drag whose
        // move is refused has pressed already): the next step gets a worker
        // that replays the recording as it was.
        worker_.reset();
        if (joins) {
            Step &last = recording_.steps.back();
            last.positions.resize(last.positions.size() - step.positions.size());
        } else if (replaced) {
            recording_.steps.back() = *replaced;
        } else {
            recording_.steps.pop_back();
        }
        return {409, {{"error", played.message}}};
    case Played::How::crashed:
        crash_ = json{{"step", recording_.steps.size()}, {"message", played.message}};
        std::cerr << "toolhost studio: " << played.message
                  << "\n  The studio goes on: undo the step, or save the scenario to replay the crash.\n";
        break;
    case Played::How::played:
        state_ = played.reply.at("state");
        break;
    }
    undone_.clear(); // a new step: what was undone stays undone
    changed(firstChanged);
    // A step that joins or replaces the one before is added as it came:
    // played after it, it leaves what the two made together.
    appendRecord(step);
    return replyLocked(200, since);
}

Reply Studio::undo(std::optional<long> since) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Step> &steps = recording_.steps;
    if (steps.empty())
        return {409, {{"error", "there is no step to undo"}}};
    // A mouse drag goes as a whole: back to its press.
    std::size_t kept = steps.size() - 1;
    if (steps.back().action == Action::up || steps.back().action == Action::move) {
        std::size_t press = steps.size();
        while (press > 0 && steps[press - 1].action != Action::down)
            --press;
        kept = press > 0 ? press - 1 : steps.size() - 1;
    }
    undone_.emplace_back(steps.begin() + static_cast<std::ptrdiff_t>(kept), steps.end());
    steps.resize(kept);
    replayed(startWorker());
    changed(steps.size());
    foldRecord();
    return replyLocked(200, since);
}

Reply Studio::redo(std::optional<long> since) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (undone_.empty())
        return {409, {{"error", "there is nothing to redo"}}};
    std::vector<Step> &steps = recording_.steps;
    const std::size_t firstChanged = steps.size();
    for (const Step &step : undone_.back())
        steps.push_back(step);
    undone_.pop_back();
    replayed(startWorker());
    changed(firstChanged);
    for (std::size_t i = firstChanged; i < steps.size(); ++i)
        appendRecord(steps[i]);
    return replyLocked(200, since);
}

// After a new worker replayed the recording: its state, or the crash.
void Studio::replayed(const Played &played) {
    crash_.reset();
    if (played.how == Played::How::played) {
        state_ = played.reply.at("state");
    } else {
        // The steps played when they were taken; a module that now
        // behaves otherwise is reported the same way.
        crash_ = json{{"step", recording_.steps.size()}, {"message", played.message}};
    }
}

Reply Studio::query(const json &request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (crash_)
        return {409, {{"error", "the module crashed in step " + crash_->at("step").dump() + ": undo that step first"}}};
    const Played played = ask(request);
    switch (played.how) {
    case Played::How::played: return {200, played.reply};
    case Played::How::refused: return {400, {{"error", played.message}}};
    case Played::How::crashed: break;
    }
    std::cerr << "toolhost studio: " << played.message << "\n";
    return {409, {{"error", played.message}}};
}

std::string Studio::scenarioFile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replay::scenarioText(recording_);
}

void Studio::foldRecord() {
    if (!recordFile_)
        return;
    try {
        recordFile_->fold(recording_);
    } catch (const std::exception &e) {
        std::cerr << "toolhost studio: cannot record the steps: " << e.what() << "\n";
    }
}

void Studio::appendRecord(const Step &step) {
    if (!recordFile_)
        return;
    try {
        recordFile_->append(step);
    } catch (const std::exception &e) {
        std::cerr << "toolhost studio: cannot record the step: " << e.what() << "\n";
    }
}

} // namespace studio
