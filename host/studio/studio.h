// studio.h: the studio's session: the steps a user has taken in the page,
// kept as a scenario, and the state they lead to.
//
// Every change replays the whole recording from the scene in a child
// process, with the same Session that `toolhost run` uses. So the state the
// page shows is by construction what the saved scenario replays to, and a
// module that crashes or hangs ends only that child: the studio reports it
// and goes on.
#pragma once

#include "replay/scenario.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>

namespace studio {

// What the page gets back: an HTTP status and a JSON body.
struct Reply {
    int status = 200;
    nlohmann::json body;
};

struct Options {
    std::string recordPath;    // where to write the recording after each change; empty: nowhere
    unsigned stepSeconds = 10; // how long one replay may take before the module counts as hung
};

class Studio {
public:
    // Plays the scenario's own steps: they start the recording. A scenario
    // that does not play (a module that will not load, a refused step)
    // throws InputError; one whose module crashes starts crashed.
    Studio(replay::Scenario scenario, Options options);

    // Every reply's body holds "state" (the last state the module reached,
    // null before any), "steps" (the recording, a line a step) and, while
    // the last step crashed the module, "crash" {step, message}.
    Reply current() const;

    // Takes one step: `body` is a step object of a scenario file. A step that
    // is not one answers 400; one the session cannot take now (a move with
    // no button down, a control the panel lacks, any step after a crash)
    // answers 409 and is not kept; a step that crashes the module is kept,
    // so the saved scenario replays the crash. A nudge on the same drag
    // button as the step before joins that step; a framing of the same
    // viewport as the step before takes its place.
    Reply step(const std::string &body);

    // Drops the last step, or the whole press-to-release of a mouse drag.
    Reply undo();

    // The recording as a scenario file.
    std::string scenarioFile() const;

private:
    struct Played;
    Played replayAll() const;
    Reply replyLocked(int status) const;
    void record();

    mutable std::mutex mutex_;
    replay::Scenario recording_;
    Options options_;
    nlohmann::json state_;              // the state after the last step that played
    std::optional<nlohmann::json> crash_; // while the last step crashed the module
};

} // namespace studio
