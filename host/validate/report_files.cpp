// report_files.cpp: the JSON and JUnit XML reports.
#include "validate/report_files.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace validate {

namespace {

using json = nlohmann::ordered_json;

// A timed-out check is named "hung" here, which is the word the JSON status and the XML type
// attribute carry. The final return covers a value outside the enumeration.
const char *statusName(ChildOutcome::Status status) {
    switch (status) {
    case ChildOutcome::Status::passed: return "passed";
    case ChildOutcome::Status::failed: return "failed";
    case ChildOutcome::Status::crashed: return "crashed";
    case ChildOutcome::Status::timedOut: return "hung";
    case ChildOutcome::Status::error: return "error";
    }
    return "error";
}

// Text for XML: the five special characters escaped, and bytes XML 1.0
// cannot hold (control bytes, bytes that are not UTF-8) as '?'.
std::string xmlText(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (c == '\'') out += "&apos;";
        else if (c == '\n' || c == '\t') out += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f) out += '?';
        else if (c < 0x80) out += static_cast<char>(c);
        else {
            // A whole UTF-8 sequence, or '?' for the first byte of a broken one.
            const std::size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
            // A lead byte from 0xf0 to 0xf4 starts four bytes, from 0xe0 three, and from 0xc2 to
            // 0xdf two. A continuation byte or 0xc0 or 0xc1 gets length 0. The whole sequence must
            // fit in the text, and each following byte must have the form 10xxxxxx.
            bool whole = length > 0 && i + length <= text.size();
            for (std::size_t k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
            if (!whole) {
                out += '?';
                continue;
            }
            out.append(text, i, length);
            // Skips the continuation bytes just copied; the loop's own increment moves past the
            // last one.
            i += length - 1;
        }
    }
    return out;
}

std::string secondsText(double s) {
    char text[32];
    // Three decimals: 1.23456 becomes "1.235".
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// The sum of each check's own seconds, not a wall-clock time measured here.
double totalSeconds(const Validation &v) {
    double total = 0;
    for (const CheckResult &r : v.checks) total += r.seconds;
    return total;
}

} // namespace

std::string jsonReport(const Validation &v) {
    json checks = json::array();
    for (const CheckResult &r : v.checks) {
        const ChildOutcome &o = r.outcome;
        // ordered_json keeps keys in the order written, so each check lists name, status, seconds,
        // notes, findings and findingCount first.
        json check = {{"name", r.name},       {"status", statusName(o.status)}, {"seconds", r.seconds},
                      {"notes", o.notes},     {"findings", o.findings},        {"findingCount", o.findingCount}};
        // death and lastStep appear only for crashed and hung checks.
        if (o.status == ChildOutcome::Status::crashed || o.status == ChildOutcome::Status::timedOut) {
            check["death"] = o.death;
            check["lastStep"] = o.lastStep;
        }
        if (!r.replay.empty()) check["replay"] = r.replay;
        checks.push_back(std::move(check));
    }
    json findings = json::array();
    for (const Finding &f : v.findings)
        findings.push_back({{"rule", f.rule}, {"callback", f.callback}, {"checks", f.checks},
                            {"instances", f.instances}, {"example", f.example}});
    json out = {{"format", "toolhost-validate"},
                {"version", reportVersion},
                {"module", v.module},
                {"level", v.level},
                {"passed", v.status == 0},
                {"checks", std::move(checks)},
                {"findings", std::move(findings)}};
    if (v.ranRandom) out["firstSeed"] = v.firstSeed;
    // Two-space indent. The replace handler writes invalid UTF-8 in any string as the replacement
    // character instead of throwing.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string junitReport(const Validation &v) {
    // errors counts checks with error status, and failures counts failed, crashed and timed-out
    // ones. Five checks, three passed, one crashed and one error, report failures 1 and errors 1.
    int failures = 0, errors = 0;
    for (const CheckResult &r : v.checks) {
        errors += r.outcome.status == ChildOutcome::Status::error;
        failures += r.outcome.status != ChildOutcome::Status::passed && r.outcome.status != ChildOutcome::Status::error;
    }
    // The same counts go on the testsuites element and on its one testsuite.
    const std::string counts = " tests=\"" + std::to_string(v.checks.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" +
                               secondsText(totalSeconds(v)) + "\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"toolhost validate\"" + counts + ">\n";
    out += "  <testsuite name=\"" + xmlText(v.module) + "\"" + counts + " skipped=\"0\">\n";
    out += "    <properties>\n      <property name=\"level\" value=\"" + std::to_string(v.level) + "\"/>\n";
    if (v.ranRandom)
        out += "      <property name=\"seed\" value=\"" + std::to_string(v.firstSeed) + "\"/>\n";
    out += "    </properties>\n";
    for (const CheckResult &r : v.checks) {
        const ChildOutcome &o = r.outcome;
        out += "    <testcase name=\"" + xmlText(r.name) + "\" classname=\"toolhost.validate\" time=\"" +
               secondsText(r.seconds) + "\"";
        // A passed check is an empty, self-closed testcase.
        if (o.status == ChildOutcome::Status::passed) {
            out += "/>\n";
            continue;
        }
        const char *element = o.status == ChildOutcome::Status::error ? "error" : "failure";
        std::string body;
        for (const Instance &instance : instancesOf(o)) body += instance.text + "\n";
        // message is the first instance's text, or the status name when the outcome yields none.
        // It is cut to 300 bytes before escaping, so a UTF-8 sequence cut there comes out as '?'.
        const std::string first = instancesOf(o).empty() ? statusName(o.status) : instancesOf(o).front().text;
        out += ">\n      <" + std::string(element) + " message=\"" + xmlText(first.substr(0, 300)) + "\" type=\"" +
               statusName(o.status) + "\">" + xmlText(body) + "</" + element + ">\n";
        // system-out holds the replay line and then the notes, and is left out when both are
        // empty.
        std::string said;
        if (!r.replay.empty()) said += r.replay + "\n";
        for (const std::string &note : o.notes) said += note + "\n";
        if (!said.empty()) out += "      <system-out>" + xmlText(said) + "</system-out>\n";
        out += "    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

} // namespace validate
