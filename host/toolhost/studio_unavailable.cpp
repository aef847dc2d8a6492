// studio_unavailable.cpp: `toolhost studio` in a build without the web
// server library (the 32-bit build): the command exists and says so.
#include "toolhost/commands.h"

#include <CLI/CLI.hpp>

#include <stdexcept>

namespace toolhost {

void addStudioCommand(CLI::App &app) {
    CLI::App *command = app.add_subcommand("studio", "Work a tool with the mouse in a browser (not in this build)");
    command->allow_extras();
    command->callback([] {
        throw std::runtime_error("this toolhost was built without the studio: it needs Boost.Beast "
                                 "(Debian's libboost-dev), which this build did not have");
    });
}

} // namespace toolhost
