// run_command.cpp: `toolhost run SCENARIO`: replays a scenario file and shows
// the keys before and after, the panel's fields and, with --svg, the scene.
#include "toolhost/commands.h"
#include "replay/files.h"
#include "replay/session.h"
#include "replay/report.h"
#include "replay/scenario.h"
#include "replay/svg.h"
#include "replay/input_error.h"
#include "gltf/scene_file.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace toolhost {

using namespace replay;

namespace {

// A path counts as binary glTF only if it ends in exactly ".glb". For "out.glb", the four
// characters from index 3 are compared. The comparison is case-sensitive, so "out.GLB" is written
// as text, and paths shorter than four characters never count.
bool isGlb(const std::string &path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0; }

// An empty string means the option was not given.
struct RunOptions {
    std::string scenario;
    bool json = false;
    std::string svg;
    std::string scene;
    std::string gltf;
};

// With only --scene, a scenario is built from that scene file. With a scenario file, that file is
// loaded, and its scene is swapped when --scene is also given. Having neither is bad input.
Scenario scenarioToRun(const RunOptions &options) {
    if (options.scenario.empty() && options.scene.empty())
        throw InputError("run needs a scenario, --scene FILE, or both");
    if (options.scenario.empty())
        return sceneScenario(options.scene);
    Scenario scenario = loadScenario(options.scenario);
    // A cut-off last step is a warning, not an error: the steps before it still play.
    if (scenario.cutOffLine > 0)
        std::cerr << "toolhost run: " << options.scenario << ":" << scenario.cutOffLine
                  << ": the last step was cut off while it was recorded; it is left out\n";
    if (!options.scene.empty())
        replaceScene(scenario, options.scene);
    return scenario;
}

void run(const RunOptions &options) {
    const Scenario scenario = scenarioToRun(options);
    // Notes about the scene go to standard error, so standard output holds only the report, which
    // --json keeps parseable.
    for (const std::string &note : scenario.sceneNotes)
        std::cerr << "toolhost run: " << scenario.sceneFile << ": " << note << "\n";
    Session session(scenario);
    // Steps are played in file order on one session, and the outcome is taken only after the last
    // one.
    for (const Step &step : scenario.steps)
        session.play(step);
    const Outcome outcome = session.outcome();
    // Everything is made before anything is written, so a failure leaves
    // no half-written output.
    const std::string report = options.json ? jsonReport(outcome).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" : textReport(outcome);
    // The glTF is made from the host's scene after the steps, so it carries the keys they set. It
    // is an empty string when --gltf is not given.
    const std::string scene = options.gltf.empty() ? std::string()
                              : gltf::writeScene(session.host().scene, scenario.sceneKept.get(), isGlb(options.gltf));
    // The picture is drawn from a one-element list of outcomes, which is the same drawing the demo
    // uses for several scenes.
    if (!options.svg.empty())
        writeFileWhole(options.svg, sceneSvg({outcome}));
    if (!options.gltf.empty())
        writeFileWhole(options.gltf, scene);
    // The report is printed last, only once every file has been written.
    std::cout << report;
}

} // namespace

void addRunCommand(CLI::App &app) {
    // The options are shared so the parser can fill them after this function returns and the
    // callback can read them.
    auto options = std::make_shared<RunOptions>();
    CLI::App *run = app.add_subcommand("run", "Replay a scenario file: build its scene, load its tool, take its steps, "
                                              "then show every item's keys before and after at the current time "
                                              "and the tool panel's fields (rotations in degrees; in radians with --json). "
                                              "docs/scenario-format.md describes the file.");
    run->add_option("scenario", options->scenario, "The scenario, a JSON file (optional with --scene)");
    run->add_option("--scene", options->scene,
                    "Play on this glTF 2.0 scene (.gltf or .glb) in place of the scenario's; alone, play no steps on it")
        ->type_name("FILE");
    run->add_option("--gltf", options->gltf,
                    "Also write the scene with the keys the steps made as glTF 2.0 to FILE (.glb: binary)")
        ->type_name("FILE");
    run->add_flag("--json", options->json, "Print the result as JSON instead of tables");
    run->add_option("--svg", options->svg, "Also write a picture of the scene (front, top and side views) to FILE")
        ->type_name("FILE");
    run->callback([options] { toolhost::run(*options); });
}

} // namespace toolhost
