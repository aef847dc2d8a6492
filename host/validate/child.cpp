// child.cpp: a check in a child process (process::runInChild), its
// findings and notes sent back as lines.
//
// The child sends one line per finding or note and ends with a "done" line
// holding the count of findings; the step it is in is its mark, so that it
// can be named even when the child dies without a word.
#include "validate/child.h"

#include "validate/heap.h"
#include "process/child.h"

#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unordered_set>

namespace validate {

namespace {

constexpr std::size_t findingsKept = 20;

// One line to the parent; newlines inside a text become spaces.
void sendLine(process::Child &child, char kind, const std::string &text) {
    std::string line;
    line.reserve(text.size() + 3);
    line += kind;
    line += ' ';
    for (char c : text) line += c == '\n' ? ' ' : c;
    line += '\n';
    child.send(line); // when the parent is gone there is no one to tell
}

// What the alarm of a step that took too long sends before it ends the
// child: made before the step, so that the handler only writes it.
process::Child *alarmChild = nullptr;
const std::string *alarmLines = nullptr;

void callTookTooLong(int) {
    if (alarmChild && alarmLines) alarmChild->send(*alarmLines);
    _exit(0);
}

void setAlarm(double seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(seconds);
    timer.it_value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

class LineReporter : public Reporter {
public:
    LineReporter(process::Child &child, double callSeconds) : child_(child), callSeconds_(callSeconds) {
        if (callSeconds_ > 0) {
            alarmChild = &child_;
            alarmLines = &alarmLines_;
            std::signal(SIGALRM, callTookTooLong);
        }
    }
    ~LineReporter() override {
        if (callSeconds_ > 0) setAlarm(0);
    }

    void at(const std::string &step) override {
        child_.mark(step);
        if (callSeconds_ <= 0) return;
        alarmLines_ = "F " + step + ": the call did not return within " + secondsText(callSeconds_) + " s\nD " +
                      std::to_string(count_ + 1) + "\n";
        setAlarm(callSeconds_);
    }
    void stepReturned() override {
        if (callSeconds_ > 0) setAlarm(0);
    }
    // The same finding again (a fault in a loop) is counted, not sent.
    void broken(const std::string &what) override {
        ++count_;
        if (sent_.size() < findingsKept && sent_.insert(what).second) sendLine(child_, 'F', what);
    }
    void note(const std::string &text) override { sendLine(child_, 'N', text); }
    void error(const std::string &text) { sendLine(child_, 'E', text); }
    void finish() {
        stepReturned();
        sendLine(child_, 'D', std::to_string(count_));
    }

private:
    process::Child &child_;
    double callSeconds_;
    std::string alarmLines_;
    long count_ = 0;
    std::unordered_set<std::string> sent_;
};

void childBody(const std::function<void(Reporter &)> &body, process::Child &child, double callSeconds) {
    LineReporter reporter(child, callSeconds);
    try {
        body(reporter);
        reporter.stepReturned();
        child.mark("after the last step: looking for leaks"); // the validator's own time, not the module's
        if (leaksFound()) reporter.broken("memory leaked: LeakSanitizer's report is on stderr");
    } catch (const std::exception &e) {
        reporter.error(e.what());
    } catch (...) {
        reporter.error("an exception of an unknown type");
    }
    reporter.finish();
}

} // namespace

const char *statusWord(ChildOutcome::Status status) {
    switch (status) {
    case ChildOutcome::Status::passed: return "passed";
    case ChildOutcome::Status::failed: return "FAILED";
    case ChildOutcome::Status::crashed: return "CRASHED";
    case ChildOutcome::Status::timedOut: return "TIMED OUT";
    case ChildOutcome::Status::error: return "ERROR";
    }
    return "?";
}

ChildOutcome runInChild(const std::function<void(Reporter &)> &body, unsigned timeoutSeconds, double callSeconds) {
    process::Limits limits;
    limits.timeoutSeconds = timeoutSeconds;
    const process::Ending ending =
        process::runInChild([&](process::Child &child) { childBody(body, child, callSeconds); }, limits);
    const std::string &received = ending.payload;

    ChildOutcome outcome;
    bool finished = false, threw = false;
    std::size_t from = 0;
    while (from < received.size()) {
        std::size_t end = received.find('\n', from);
        if (end == std::string::npos) end = received.size();
        const std::string line = received.substr(from, end - from);
        from = end + 1;
        if (line.size() < 2) continue;
        const std::string text = line.substr(2);
        switch (line[0]) {
        case 'F': outcome.findings.push_back(text); break;
        case 'N': outcome.notes.push_back(text); break;
        case 'E':
            threw = true;
            outcome.findings.push_back(text);
            break;
        case 'D':
            finished = true;
            outcome.findingCount = std::stol(text);
            break;
        default: break;
        }
    }
    outcome.lastStep = ending.mark;

    if (!finished) {
        outcome.findingCount = static_cast<long>(outcome.findings.size());
        const bool hung = ending.how == process::Ending::How::timedOut;
        outcome.status = hung ? ChildOutcome::Status::timedOut : ChildOutcome::Status::crashed;
        outcome.death = ending.message;
    } else if (threw) {
        outcome.status = ChildOutcome::Status::error;
    } else {
        outcome.status = outcome.findingCount > 0 ? ChildOutcome::Status::failed : ChildOutcome::Status::passed;
    }
    return outcome;
}

} // namespace validate
