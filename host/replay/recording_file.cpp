// recording_file.cpp: a scenario file folded whole, and appended to a step
// a line in between.
#include "replay/recording_file.h"

#include "replay/files.h"
#include "replay/scenario_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace replay {

RecordingFile::~RecordingFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void RecordingFile::fold(const Scenario &scenario) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    writeFileWhole(path_, scenarioText(scenario));
    // The fold put a new file in place: appends go to it.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error(path_ + ": cannot open it to add steps (" + std::strerror(errno) + ")");
}

void RecordingFile::append(const Step &step) {
    if (fd_ < 0)
        throw std::runtime_error(path_ + ": it was not written whole first");
    // One write for the whole line: a reader finds either the line or, if
    // the writer was killed in its middle, a cut-off last line it leaves out.
    const std::string line = stepText(step) + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(path_ + ": cannot add a step (" + std::strerror(errno) + ")");
        written += static_cast<std::size_t>(n);
    }
}

} // namespace replay
