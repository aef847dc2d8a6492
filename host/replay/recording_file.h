// recording_file.h: a scenario file kept while its steps are being taken,
// so that a process killed at any moment leaves every step it finished in
// the file. Each new step is appended on a line of its own after the
// scenario's object (the reader takes such steps as the scenario's last),
// which costs the same however long the recording; a fold writes the whole
// scenario anew, its steps in its "steps" list, replacing the file at once.
#pragma once

#include "replay/scenario.h"

#include <string>

namespace replay {

class RecordingFile {
public:
    explicit RecordingFile(std::string path) : path_(std::move(path)) {}
    ~RecordingFile();
    RecordingFile(const RecordingFile &) = delete;
    RecordingFile &operator=(const RecordingFile &) = delete;

    // Writes the whole scenario (the file is complete or as it was) and
    // appends later steps after it. Throws std::runtime_error naming the
    // path when it cannot.
    void fold(const Scenario &scenario);

    // Appends one step, a line written at once, after the last fold.
    // Throws std::runtime_error naming the path when it cannot.
    void append(const Step &step);

private:
    std::string path_;
    int fd_ = -1; // open for appending since the last fold
};

} // namespace replay
