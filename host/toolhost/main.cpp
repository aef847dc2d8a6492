// main.cpp: toolhost, a command-line program that plays Layout for the tool
// modules: it replays scenarios, shows a tool's panel and runs a demo.
#include "toolhost/commands.h"
#include "replay/input_error.h"
#include "toolhost/unknown_words.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    CLI::App app{"toolhost: replays what a user does with a tool module on a headless Layout host, "
                 "and shows the keys the tool sets, its panel and a picture of the scene."};
    app.set_version_flag("--version", std::string("toolhost ") + KELZU_VERSION);
    app.require_subcommand(1);
    toolhost::addRunCommand(app);
    toolhost::addPanelCommand(app);
    toolhost::addDemoCommand(app);
    toolhost::addValidateCommand(app);
    toolhost::addGuideCommand(app);
    toolhost::addStudioCommand(app);

    // A mistyped command or option is named before CLI11 reads the line,
    // which would take a command it does not know for a missing one.
    if (const auto unknown = toolhost::unknownWord(app, std::vector<std::string>(argv + 1, argv + argc))) {
        std::cerr << "toolhost: " << *unknown << "\nRun with --help for more information.\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help answers 0; any mistake on the command line is bad input,
        // said with the program's name and the command's.
        if (e.get_exit_code() == 0)
            return app.exit(e);
        std::string command = "toolhost";
        for (const CLI::App *sub : app.get_subcommands())
            command += " " + sub->get_name();
        std::cerr << command << ": " << e.what() << "\nRun with --help for more information.\n";
        return 2;
    } catch (const replay::InputError &e) {
        std::cerr << "toolhost: " << e.what() << "\n";
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "toolhost: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
