// studio_command.cpp: `toolhost studio [SCENARIO] [--tool NAME] [--port N]
// [--no-open] [--record FILE]`: loads the scene and tool, serves the page on
// the loopback address and prints where to open it.
#include "toolhost/commands.h"

#include "replay/demo_scenes.h"
#include "replay/input_error.h"
#include "replay/message_text.h"
#include "replay/modules.h"
#include "studio/opening_page.h"
#include "studio/server.h"
#include "studio/studio.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

extern char **environ;

namespace toolhost {

using namespace replay;

namespace {

struct StudioOptions {
    std::string scenario;
    std::string scene;
    std::string tool;
    int port = 0;
    bool noOpen = false;
    std::string record;
};

// The scenario to start from: the file, or the demo scene with the tool
// activated.
Scenario startingScenario(const StudioOptions &options) {
    if (!options.scenario.empty()) {
        if (!options.tool.empty())
            throw InputError("give a scenario or --tool, not both: the scenario names its tool");
        Scenario scenario = loadScenario(options.scenario);
        if (scenario.cutOffLine > 0)
            std::cerr << "toolhost studio: " << options.scenario << ":" << scenario.cutOffLine
                      << ": the last step was cut off while it was recorded; it is left out\n";
        if (!options.scene.empty())
            replaceScene(scenario, options.scene);
        return scenario;
    }
    const std::string tool = options.tool.empty() ? "pellwyn" : options.tool;
    Scenario scenario = options.scene.empty() ? demoScenes().front().scenario : sceneScenario(options.scene);
    if (options.scene.empty())
        scenario.file = "demo scene";
    scenario.module = tool;
    Step activate;
    activate.action = Action::activate;
    activate.number = 1;
    scenario.steps = {activate};
    return scenario;
}

// The desktop's browser, where there is a desktop, opened on a page only
// this user can read that sends it to `address`: the token never shows in
// the opener's command line. The studio does not wait for the browser.
// Gives the page, to be removed when the studio ends.
studio::OpeningPage openInBrowser(const std::string &address) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return {};
    studio::OpeningPage page;
    try {
        page = studio::writeOpeningPage(address);
    } catch (const std::exception &e) {
        std::cerr << "toolhost studio: " << e.what() << ": open the address yourself\n";
        return {};
    }
    std::vector<std::string> arguments = studio::openerArguments(page);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0)
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    posix_spawn_file_actions_destroy(&quiet);
    return page;
}

void serve(const StudioOptions &options) {
    studio::Options studioOptions;
    studioOptions.recordPath = options.record;
    studio::Studio session(startingScenario(options), studioOptions);

    // Ctrl-C and SIGTERM end the server from a thread of their own, so
    // that they arrive while no request is half answered. The server's
    // threads, started later, inherit the blocked signals.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP); // its terminal went away
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // The studio ends when the process that started it does: nobody is
    // left to end it otherwise.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return;
    std::signal(SIGPIPE, SIG_IGN); // a page closed mid-answer is not the studio's end

    studio::Server server(session, studio::newToken());
    server.bind(options.port);
    std::thread watcher([&server, ending] {
        int signal = 0;
        sigwait(&ending, &signal);
        server.stop();
    });

    // The page that sends the browser here holds the token: it is removed
    // as soon as the browser has followed it.
    studio::OpeningPage opening;
    if (!options.noOpen)
        opening = openInBrowser(server.address());
    server.whenPageServed([&opening] {
        studio::removeOpeningPage(opening);
        opening = {};
    });
    std::cout << "toolhost studio: open " << server.address() << "\n"
              << "  Only this machine can reach it, and only with that token. Ctrl-C ends the studio." << std::endl;
    if (!options.record.empty())
        std::cout << "  Every step is recorded in " << options.record << std::endl;
    server.run();
    studio::removeOpeningPage(opening);
    // The server may have ended without a signal: wake the watcher so that
    // it is gone before the server is.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    std::cout << "toolhost studio: ended" << std::endl;
}

} // namespace

void addStudioCommand(CLI::App &app) {
    auto options = std::make_shared<StudioOptions>();
    CLI::App *command = app.add_subcommand(
        "studio", "Work a tool with the mouse in a browser: a local web page shows the front, top and side views, "
                  "the tool's panel and the keys, takes presses, drags and typed values, and saves what you did "
                  "as a scenario that `toolhost run` replays.");
    command->add_option("scenario", options->scenario,
                        "Start from this scenario file: its scene, its tool and its steps (default: the demo scene)");
    command->add_option("--scene", options->scene,
                        "Work on this glTF 2.0 scene (.gltf or .glb): in place of the scenario's scene, or of the demo scene")
        ->type_name("FILE");
    command->add_option("--tool", options->tool, "With no scenario: the tool to use on the demo scene")
        ->type_name("NAME")
        ->check(CLI::Validator(
            [](const std::string &tool) {
                const auto &names = toolNames();
                if (std::find(names.begin(), names.end(), tool) != names.end())
                    return std::string();
                const std::string close = closestName(tool, names);
                return "no tool " + quotedInput(tool) + " (tools: pellwyn, tamsery, vestral)" +
                       (close.empty() ? "" : "; did you mean " + close + "?");
            },
            "NAME", "tool"));
    command->add_option("--port", options->port, "The port to listen on (default: any free port)")
        ->check(CLI::Validator(
            [](const std::string &port) {
                int n = 0;
                const bool number = CLI::detail::lexical_cast(port, n) && n >= 1 && n <= 65535;
                return number ? std::string() : "must be a port number from 1 to 65535, not " + quotedInput(port);
            },
            "1..65535", "port"));
    command->add_flag("--no-open", options->noOpen, "Do not open the page in the desktop's browser");
    command->add_option("--record", options->record, "Also keep the steps in this scenario file, each added as it is taken")
        ->type_name("FILE");
    command->callback([options] { serve(*options); });
}

} // namespace toolhost
