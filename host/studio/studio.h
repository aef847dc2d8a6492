// studio.h: the studio's session: the steps a user has taken in the page,
// kept as a scenario, and the state they lead to.
//
// The session itself lives in a worker child process, built once from the
// recording with the same Session that `toolhost run` uses; each step is
// played there as it comes and answered with the new state. A module that
// crashes or hangs ends only that child: the studio reports the step and
// goes on, and a fresh worker replays the recording when it is needed
// again. Undo, and a step the session refused (which may have half-played),
// replace the worker too, so the worker's session is always the recording
// replayed, and the state the page shows is what the saved scenario
// replays to.
#pragma once

#include "process/worker.h"
#include "replay/recording_file.h"
#include "replay/scenario.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace studio {

// What the page gets back: an HTTP status and a JSON body.
struct Reply {
    int status = 200;
    nlohmann::json body;
};

struct Options {
    std::string recordPath;    // where to keep the recording, each step added as it is taken; empty: nowhere
    unsigned stepSeconds = 10; // how long one step, or a whole replay, may take before the module counts as hung
};

class Studio {
public:
    // Plays the scenario's own steps: they start the recording. A scenario
    // that does not play (a module that will not load, a refused step)
    // throws InputError; one whose module crashes starts crashed.
    Studio(replay::Scenario scenario, Options options);
    ~Studio();

    // Every reply's body holds "state" (the last state the module reached,
    // null before any), "steps" (the recording, a line a step, as the file
    // holds it, but a long nudge with its last positions only and
    // "positionsBefore", how many came before them), "revision"
    // (a count of the recording's changes) and, while the last step crashed
    // the module, "crash" {step, message}. Given `since`, a revision an
    // earlier reply gave, "steps" holds only the lines from "stepsFrom" on:
    // those before it are as they were at that revision. Without it, or
    // for a revision too old to tell, "stepsFrom" is 0.
    Reply current(std::optional<long> since = {}) const;

    // Takes one step: `body` is a step object of a scenario file. A step that
    // is not one answers 400; one the session cannot take now (a move with
    // no button down, a control the panel lacks, any step after a crash)
    // answers 409 and is not kept; a step that crashes the module is kept,
    // so the saved scenario replays the crash. A nudge on the same drag
    // button as the step before joins that step; a framing of the same
    // viewport as the step before takes its place. A nudge that joins costs
    // what its own positions do, however long the button has been held:
    // only they are played and added to the record file.
    Reply step(const std::string &body, std::optional<long> since = {});

    // Drops the last step, or the whole press-to-release of a mouse drag.
    // The record file is written anew without it.
    Reply undo(std::optional<long> since = {});

    // Takes again what the last Undo took back; 409 when there is nothing
    // to redo: no Undo yet, or a step taken since.
    Reply redo(std::optional<long> since = {});

    // Runs a request of the session worker that changes nothing (see
    // session_worker.h) and answers its reply as the body: 400 when the
    // worker refuses it, 409 after a crash or when the module dies
    // answering it.
    Reply query(const nlohmann::json &request);

    // The recording as a scenario file.
    std::string scenarioFile() const;

private:
    struct Played;
    Played startWorker();
    Played ask(const nlohmann::json &request);
    Reply replyLocked(int status, std::optional<long> since) const;
    void replayed(const Played &played);
    void changed(std::size_t firstChanged);
    void foldRecord();
    void appendRecord(const replay::Step &step);

    mutable std::mutex mutex_;
    replay::Scenario recording_;
    std::vector<std::string> lines_; // the recording's steps as their lines
    std::vector<std::vector<replay::Step>> undone_; // what each Undo took back, the latest last
    Options options_;
    std::unique_ptr<replay::RecordingFile> recordFile_; // none without a record path
    std::unique_ptr<process::Worker> worker_; // none until needed, and after a crash or refusal
    nlohmann::json state_;                  // the state after the last step that played
    std::optional<nlohmann::json> crash_;   // while the last step crashed the module
    long revision_ = 0;
    std::deque<std::size_t> firstChanged_;  // for each of the latest revisions, the first line it changed
};

} // namespace studio
