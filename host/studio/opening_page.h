// opening_page.h: how the desktop's browser is sent to the studio without
// the token showing in any process's command line (which every local user
// can read): the opener is given a file only this user can read, a small
// page that carries the address and sends the browser on to it.
#pragma once

#include <string>
#include <vector>

namespace studio {

struct OpeningPage {
    std::string folder; // a new folder only this user can enter (mode 0700)
    std::string file;   // the page in it, only this user can read (mode 0600)
};

// Writes the page that sends the browser to `address`, in a new folder
// under $TMPDIR (or /tmp). Throws std::runtime_error when it cannot.
OpeningPage writeOpeningPage(const std::string &address);

// Removes the page and its folder; quietly does nothing for what is gone.
void removeOpeningPage(const OpeningPage &page);

// The opener's command line for the page: xdg-open and the file's path.
std::vector<std::string> openerArguments(const OpeningPage &page);

} // namespace studio
