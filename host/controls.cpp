// controls.cpp: where the host keeps the panels' controls, and how it frees
// and reuses them.
#include "host.h"

namespace host {

Control &ControlStore::make() {
    if (freed_.empty())
        return controls_.emplace_back();
    Control &control = *freed_.front();
    freed_.pop_front();
    return control;
}

void ControlStore::free(Control &control) {
    control = Control{};
    freed_.push_back(&control);
}

} // namespace host
