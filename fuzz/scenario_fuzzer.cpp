// fuzz_scenario: the scenario reader on any bytes, as `toolhost run` reads a
// file and the studio a step. Every input gets a scenario or one InputError
// (anything else thrown ends the run as a finding), and a scenario it gives
// reads back from its own text to the same text, so nothing read is lost or
// changed by the writer the studio saves with; so does its text with the
// last step appended after the object, as a recording adds it.
#include "replay/input_error.h"
#include "replay/scenario.h"
#include "replay/scenario_writer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    replay::Scenario scenario;
    try {
        scenario = replay::parseScenario(text, "fuzz.json", ".");
    } catch (const replay::InputError &) {
        // The same bytes as one studio step, against an empty recording.
        try {
            replay::parseStep(text, replay::Scenario{}, "step");
        } catch (const replay::InputError &) {
        }
        return 0;
    }
    const std::string written = replay::scenarioText(scenario);
    try {
        if (replay::scenarioText(replay::parseScenario(written, "written.json", ".")) != written)
            std::abort();
    } catch (const replay::InputError &) {
        std::abort(); // the writer wrote what the reader refuses
    }
    if (!scenario.steps.empty()) {
        const replay::Step last = scenario.steps.back();
        scenario.steps.pop_back();
        const std::string appended = replay::scenarioText(scenario) + replay::stepText(last) + "\n";
        try {
            if (replay::scenarioText(replay::parseScenario(appended, "appended.json", ".")) != written)
                std::abort();
        } catch (const replay::InputError &) {
            std::abort(); // a step appended as a recording adds it is refused
        }
    }
    return 0;
}
