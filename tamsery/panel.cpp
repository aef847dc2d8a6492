// panel.cpp: Tamsery's floating panel and its handlers.
//
// The panel offers the Origin ("Custom", "Average") and Method ("Keep",
// "Rotate") choices, the angles H, P, B in degrees, the custom origin X, Y,
// Z, an item list whose pick moves the origin to that item, and Apply, which
// rotates the selection by the typed angles.
#include "tamsery.h"

namespace {

const char *const originEntries[] = {"Custom", "Average", nullptr};
const char *const methodEntries[] = {"Keep", "Rotate", nullptr};

// The angle each rotate field sets, in panel order (by RotationSlot).
float *const angleOf[3] = {&angleH, &angleP, &angleB};

// Both choices have two entries.
constexpr int entries = 2;
bool isEntry(int index) noexcept { return index >= 0 && index < entries; }

int indexOf(const std::array<ControlId, 3> &handles, ControlId control) noexcept {
    for (int i = 0; i < 3; ++i)
        if (handles[i] == control) return i;
    return -1;
}

// The field of the angle a turn about the axis sets: H about Y, P about X,
// B about Z.
ControlId rotateFieldOf(int axis) noexcept {
    const int slot = rotationSlotOf(axis);
    return slot < 0 ? nullptr : panelControls.values.fields[static_cast<std::size_t>(slot)];
}

void writeOriginFields(const Vec3 &point) noexcept {
    for (int k = 0; k < 3; ++k) setNumber(panelControls.originFields.fields[k], point[k]);
}

// The picked item's world position becomes both origins; the snapshot is
// retaken. False when there is nothing to pick.
bool pickOrigin(ToolInstance &tool, ItemId item) noexcept {
    const ItemService *items = hostServices.itemService;
    const TimeService *clock = hostServices.timeService;
    if (!item || !items || !items->itemParam || !clock) return false;
    const Vec3 p = ItemParams(clock->currentTime)(item, ITEM_PARAM_WORLD_POSITION);
    tool.customOrigin = p;
    tool.origin = p;
    captureSelection(tool);
    // Under "Average" the snapshot moved both origins to the centre; the
    // fields still show the item the user picked.
    if (panelOpen(tool)) writeOriginFields(p);
    return true;
}

} // namespace

void showOrigin(const ToolInstance &tool) noexcept {
    if (panelOpen(tool)) writeOriginFields(tool.customOrigin);
}

void showDrag(const ToolInstance &tool) noexcept {
    if (!panelOpen(tool)) return;
    setNumber(rotateFieldOf(tool.axis), tool.angle);
    writeOriginFields(tool.customOrigin);
}

PanelId buildPanel(ToolCommon &common) noexcept {
    auto &tool = static_cast<ToolInstance &>(common);
    OriginPanel &c = panelControls;
    itemList = nullptr;
    const PanelId panel = addOriginPanel("Kelzu Tamsery", originEntries, methodEntries, "Rotate", {" H", " P", " B"}, c);
    if (!panel) return nullptr;
    tool.panelId = panel;
    tool.customOrigin = {};
    // The list shows the scene's items; the host's accessor lets it find them.
    itemList = addControl(panel, "LWListControl", CONTROL_KIND_LIST, "",
                          reinterpret_cast<intptr_t>(hostServices.panelService->panelGlobal), 5);

    if (!isEntry(tool.originMode)) tool.originMode = originCustom;
    if (!isEntry(tool.method)) tool.method = methodKeep;

    layOutOriginPanel(c);
    // The list sits on the Method row, right of the choice.
    setPosition(itemList, getInteger(c.methodChoice, CONTROL_WIDTH) + 10, getInteger(c.methodChoice, CONTROL_POS_Y));

    showOriginPanel(c, tool, {&angleH, &angleP, &angleB});
    wireOriginPanel(c, tool, onControlEvent, onApply);
    wire(itemList, tool, onControlEvent);

    tool.dirty = 1;
    return panel;
}

// Takes an edit into the tool's state. Nothing is keyed: a new choice, angle
// or origin takes effect at the next drag or Apply.
void onControlEvent(ControlId control, void *userData) noexcept {
    if (!control || !userData) return;
    auto &tool = static_cast<ToolInstance &>(*instanceOf(userData));
    const OriginPanel &c = panelControls;

    if (control == c.originChoice) {
        tool.originMode = chosenEntry(control, tool.originMode, entries);
        setInteger(control, CONTROL_VALUE, tool.originMode);
    } else if (control == c.methodChoice) {
        tool.method = chosenEntry(control, tool.method, entries);
        setInteger(control, CONTROL_VALUE, tool.method);
    } else if (const int i = indexOf(c.values.fields, control); i >= 0) {
        *angleOf[i] = toFloat32(getNumber(control));
    } else if (const int k = indexOf(c.originFields.fields, control); k >= 0) {
        tool.customOrigin[k] = getNumber(control); // the working origin follows at the next snapshot
    } else if (control == itemList) {
        if (!pickOrigin(tool, reinterpret_cast<ItemId>(getInteger(control, CONTROL_VALUE)))) return;
    }
    tool.dirty = 1;
}

// Rotates the selection by the typed angles: about Z by B, then about X by
// P, then about Y by H, each from the same snapshot. A channel that two of
// the rotations key keeps the later one's value.
void onApply(ControlId control, void *userData) noexcept {
    if (!control || !userData) return;
    auto &tool = static_cast<ToolInstance &>(*instanceOf(userData));
    const OriginPanel &c = panelControls;

    tool.originMode = chosenEntry(c.originChoice, tool.originMode, entries);
    tool.method = chosenEntry(c.methodChoice, tool.method, entries);
    for (int i = 0; i < 3; ++i) *angleOf[i] = toFloat32(fieldValue(c.values.fields[i], *angleOf[i]));
    for (int k = 0; k < 3; ++k) {
        const double v = fieldValue(c.originFields.fields[k], tool.customOrigin[k]);
        tool.customOrigin[k] = v;
        tool.origin[k] = v;
    }
    const double h = angleH, p = angleP, b = angleB;

    captureSelection(tool);
    const struct {
        int axis;
        double angle;
    } turns[] = {{3, b}, {1, p}, {2, h}};
    for (const auto &turn : turns) {
        if (turn.angle == 0) continue;
        tool.axis = turn.axis;
        tool.angle = turn.angle;
        applyToItems(tool);
    }
}
