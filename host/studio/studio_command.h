// studio_command.h: `toolhost studio`, joined to the program by one call in
// main.cpp.
#pragma once

namespace CLI {
class App;
}

namespace toolhost {

void addStudioCommand(CLI::App &app);

} // namespace toolhost
