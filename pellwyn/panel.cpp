// panel.cpp: Pellwyn's panel: Method and Origin, the typed factors and
// origin, and Apply.
#include "pellwyn.h"

// These scale factors sit at file scope and are shared by every instance. Apply reads them, and
// applyFirstActivationDefaults sets them to 1.
float scaleX, scaleY, scaleZ;
OriginPanel controls;

namespace {

// Index k in the loops below maps to the k-th factor, matching fields[k] of the value fields.
float *const scaleValues[3] = {&scaleX, &scaleY, &scaleZ};

// Built during static initialisation from `controls` and the factor addresses. It is defined above
// toolTraits in this file, so it is filled before toolTraits takes its data pointer and size.
const auto nudgePairs = originPanelNudges(controls, {&scaleX, &scaleY, &scaleZ});

} // namespace

const ToolTraits toolTraits = {"Kelzu_Pellwyn", "Pellwyn", HandleTest::inCustomMode, nudgePairs.data(),
                               static_cast<int>(nudgePairs.size())};

ToolCommon *createInstance() noexcept { return createInstanceOf<ToolInstance>(); }
// The instance must come from createInstance, since it is deleted as a ToolInstance.
void destroyInstance(ToolCommon *instance) noexcept { delete static_cast<ToolInstance *>(instance); }

// While every factor is 1, Apply writes no keys.
void applyFirstActivationDefaults() noexcept { scaleX = scaleY = scaleZ = 1.0f; }

// A null panel id is returned at once, before the tool's origin and choices are touched.
PanelId buildPanel(ToolCommon &common) noexcept {
    ToolInstance &tool = pellwyn(common);
    static const char *const originEntries[] = {"Custom", "Center of Objs", nullptr};
    static const char *const methodEntries[] = {"Stretch", "Stretch Flat", "Scale", nullptr};
    tool.panelId = addOriginPanel("Kelzu Pellwyn", originEntries, methodEntries, "Scale", {" X", " Y", " Z"}, controls);
    if (!tool.panelId) return nullptr;
    tool.customOrigin = {0.0, 0.0, 0.0};

    // Stored choices are brought back into the range of the lists above: origin has two entries
    // (0..1) and method has three (0..2). Any other value becomes 0.
    if (tool.originMode < 0 || tool.originMode > 1) tool.originMode = 0;
    if (tool.method < 0 || tool.method > 2) tool.method = 0;
    layOutOriginPanel(controls);
    showOriginPanel(controls, tool, {&scaleX, &scaleY, &scaleZ});
    wireOriginPanel(controls, tool, onControlEvent, onApply);

    tool.dirty = 1;
    return tool.panelId;
}

// A null control or null user data is ignored. Each choice's result is written back to its
// control. A scale field sets its factor rounded to float, and an origin field sets both the
// origin in use and the custom origin. Any other control still marks the tool dirty.
void onControlEvent(ControlId control, void *userData) noexcept {
    if (!control || !userData) return;
    ToolInstance &tool = pellwyn(*instanceOf(userData));
    if (control == controls.originChoice) {
        tool.originMode = chosenEntry(control, tool.originMode, 2);
        setInteger(control, CONTROL_VALUE, tool.originMode);
    } else if (control == controls.methodChoice) {
        tool.method = chosenEntry(control, tool.method, 3);
        setInteger(control, CONTROL_VALUE, tool.method);
    }
    for (int k = 0; k < 3; ++k) {
        if (control == controls.values.fields[k]) *scaleValues[k] = toFloat32(getNumber(control));
        if (control == controls.originFields.fields[k]) tool.origin[k] = tool.customOrigin[k] = getNumber(control);
    }
    tool.dirty = 1;
}

// Whatever the method control shows, Apply sets both the control and the tool back to Stretch.
// Each field is read with its current value passed along. Origin fields go into both origin and
// customOrigin.
void onApply(ControlId, void *userData) noexcept {
    if (!userData) return;
    ToolInstance &tool = pellwyn(*instanceOf(userData));
    tool.originMode = chosenEntry(controls.originChoice, tool.originMode, 2);
    setInteger(controls.methodChoice, CONTROL_VALUE, methodStretch);
    tool.method = methodStretch;
    for (int k = 0; k < 3; ++k)
        *scaleValues[k] = toFloat32(fieldValue(controls.values.fields[k], *scaleValues[k]));
    for (int k = 0; k < 3; ++k)
        tool.origin[k] = tool.customOrigin[k] = fieldValue(controls.originFields.fields[k], tool.customOrigin[k]);
    const Vec3 factor{scaleX, scaleY, scaleZ};

    // Must run before the loop, which reads tool.items and tool.itemCount.
    captureSelection(tool);
    // Apply scales each coordinate by its own factor, whatever the method
    // and the view; a factor of exactly 1 leaves its channel unkeyed.
    const KeyWriter setKey;
    const Vec3 origin = tool.origin;
    const ItemRecord *const items = tool.items.data();
    // Each key is the factor times the distance times the direction component, plus the origin.
    // For example, a factor of 2, a distance of 3, an x direction of 0.5 and an x origin of 1 key
    // the first channel at 4. Only channels 0 to 2 of each record are written. A float factor of
    // exactly 1.0f converts to exactly 1.0, so its channel is skipped.
    for (int i = 0, count = tool.itemCount; i < count; ++i) {
        const ItemRecord &record = items[i];
        for (int k = 0; k < 3; ++k)
            if (factor[k] != 1.0)
                setKey(record.channels[k], factor[k] * record.distance * record.direction[k] + origin[k]);
    }
}
