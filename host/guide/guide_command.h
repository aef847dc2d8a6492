// guide_command.h: toolhost's `guide` subcommand.
#pragma once

namespace CLI {
class App;
}

namespace toolhost {

void addGuideCommand(CLI::App &app);

} // namespace toolhost
