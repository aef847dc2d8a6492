// host.h: the headless host. It plays Layout for a tool module: an in-memory
// scene with keyed channels, orthographic viewports, floating panels a test
// can work like a user, and a loader that opens a module file through its
// descriptor and drives its callbacks.
//
// The services of host_interface.h are plain C functions without a context
// argument, so one Host is the "current" host of the process at a time: the
// one most recently constructed and still alive.
#pragma once

#include "host_interface.h"
#include "loader.h"
#include "panels.h"
#include "scene.h"
#include "viewport.h"

#include <string>
#include <vector>

namespace host {

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

struct DrawnLine {
    std::array<float, 4> color; // the colour set when the line was drawn
    Vec3 from, to;
    int coordinates;
    int view = 0; // the viewport being drawn
};

// ---------------------------------------------------------------------------
// Fault injection
// ---------------------------------------------------------------------------

struct Faults {
    std::vector<std::string> missingServices; // getGlobal gives null for these names
    bool createPanelFails = false;
    // 0-based index, counted per panel, of the addControl call on a panel
    // that gives null (-1: none fails).
    int addControlFailsAt = -1;
};

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------

namespace detail {
struct DrawRecorder; // the DrawAccess functions Tool::draw hands out
}

class Host {
public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The current host, or null when none is alive. Constructing a Host makes
    // it current; destroying it makes the one that was current before it
    // current again.
    static Host *current();

    Scene scene;
    std::vector<Viewport> viewports{{View::front}, {View::top}, {View::side}}; // index = viewport number
    Counters counters;
    Faults faults;

    // The host's service accessor, as a module receives it. Answers the
    // current host's records; null for unknown names, for names listed in
    // faults.missingServices and when no host is alive.
    static void *getGlobal(const char *serviceName, int useMode);
    std::vector<std::string> serviceRequests; // every name asked of getGlobal, in order

    // The records getGlobal hands out (besides scene.timeRecord and
    // scene.interfaceRecord). panelRecord.panelGlobal is the one field a
    // module writes.
    ItemService itemRecord{};
    ChannelService channelRecord{};
    EnvelopeService envelopeRecord{};
    ViewportService viewportRecord{};
    PanelService panelRecord{};
    // The same records as a 64-bit Windows module gets them from getGlobal in
    // the x86-64 host: each function an entry point of the Windows x64
    // convention that calls the record's field above (windows_entries.h).
    struct {
        ItemService item;
        ChannelService channel;
        EnvelopeService envelope;
        ViewportService viewport;
        PanelService panel;
    } windowsRecords{};

    // Panels created by the module; the last one is the tool's current panel.
    std::deque<Panel> panels;
    // Every control of those panels.
    ControlStore controls;
    // Whether destroyPanel frees the panel's controls, as Layout does, so that
    // the next controls added get their handles (see ControlStore): a module
    // that compares a handle it kept from an earlier panel with a new
    // control's then finds them equal. Off, a destroyed panel keeps its
    // controls and no handle is ever handed out twice.
    bool reuseControls = true;
    Panel *currentPanel(); // null before the first panel

    // The items the item list offers: the scene's items, in order.
    std::vector<ItemId> listItems() const;

    // The user working a control: each sets the value as Layout would and
    // calls the control's eventHandler with the control and its userData.
    // What the panel does not offer does nothing: a choice index outside the
    // entries, an item the list does not show. What no user could do throws
    // std::logic_error: working a control of a panel that is not open, or
    // the wrong kind of control (typeNumber on a choice, ...).
    void typeNumber(Control &control, double value); // float field
    void choose(Control &control, int index);         // choice
    void press(Control &control);                     // button
    void dragTo(Control &control, int position);      // drag button
    void pick(Control &control, ItemId item);         // item list (null: no item)
    void fire(Control &control);                      // the handler alone, whatever the panel's state
    void closePanel(Panel &panel);                    // the user closes it: close callback, then closed

    // A ToolEvent in viewport `viewport` at a world point or a window pixel,
    // with eventAxis the view's depth axis; at a pixel the position has
    // depth 0. An unknown viewport number throws std::out_of_range.
    ToolEvent eventAt(int viewport, const Vec3 &world, int deltaX = 0, int deltaY = 0, int flags = 0) const;
    ToolEvent eventAtPixel(int viewport, double x, double y, int deltaX = 0, int deltaY = 0, int flags = 0) const;

    // Appended to by Tool::draw; clear it as needed. Each draw starts with
    // opaque black until the module sets a colour.
    std::vector<DrawnLine> drawn;

private:
    friend struct detail::DrawRecorder;
    Host *previous_ = nullptr;
    std::array<float, 4> drawColor_{0.0f, 0.0f, 0.0f, 1.0f}; // as setColor set it last
    int drawView_ = 0;                                       // the viewport being drawn
};

} // namespace host
