// panel_command.cpp: `toolhost panel TOOL`: activates a tool and shows its
// panel as the host lays it out, as a table and, with --svg, a picture.
#include "toolhost/commands.h"
#include "replay/files.h"
#include "replay/input_error.h"
#include "replay/modules.h"
#include "replay/report.h"
#include "replay/svg.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace toolhost {

using namespace replay;

namespace {

struct PanelOptions {
    std::string tool;
    std::string svg;
};

// Activates the tool on a fresh host and takes the panel the host then holds. A tool that does not
// activate, or makes no panel, is reported as InputError rather than as a failure of the program.
void showPanel(const PanelOptions &options) {
    host::Host host;
    // A tool name or module file is looked up from the current directory. The module is declared
    // before `tool`, so it is destroyed after it.
    const std::unique_ptr<host::Module> module = openModule(options.tool, ".");
    host::Tool tool(host, *module);
    // Any nonzero result is a failed activation, and activationResultText turns the result into
    // words for the message.
    if (tool.result() != 0)
        throw InputError(options.tool + ": the tool did not activate: " + host::activationResultText(tool.result()));
    const host::Panel *panel = host.currentPanel();
    if (!panel)
        throw InputError(options.tool + ": the tool made no panel");
    // The table is made before the picture is written, so if making it fails, no file is left
    // behind.
    const std::string table = controlsTable(*panel);
    if (!options.svg.empty())
        writeFileWhole(options.svg, panelSvg(*panel));
    std::cout << table;
}

} // namespace

void addPanelCommand(CLI::App &app) {
    // The options are shared so they outlive this function: the parser fills them later, and the
    // callback reads them.
    auto options = std::make_shared<PanelOptions>();
    CLI::App *panel = app.add_subcommand("panel", "Activate a tool and list its panel's controls with their "
                                                  "positions and sizes; with --svg, draw the panel.");
    panel->add_option("tool", options->tool, "pellwyn, tamsery, vestral, or the path of a module file")->required();
    panel->add_option("--svg", options->svg, "Write a picture of the panel to FILE")->type_name("FILE");
    panel->callback([options] { showPanel(*options); });
}

} // namespace toolhost
