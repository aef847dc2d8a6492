// tool.cpp: what the toolkit asks of Tamsery, and its module-level values.
#include "tamsery.h"

float angleH = 0.0f, angleP = 0.0f, angleB = 0.0f;
OriginPanel panelControls{};
ControlId itemList = nullptr;

namespace {

// Pairs the panel's nudge controls with the three typed angles; toolTraits passes this table's
// data and size to the toolkit.
const auto nudgePairs = originPanelNudges(panelControls, {&angleH, &angleP, &angleB});

} // namespace

const ToolTraits toolTraits{"Kelzu_Tamsery", "Kelzu Tamsery", HandleTest::always, nudgePairs.data(),
                            static_cast<int>(nudgePairs.size())};

ToolCommon *createInstance() noexcept { return createInstanceOf<ToolInstance>(); }

void destroyInstance(ToolCommon *instance) noexcept { delete static_cast<ToolInstance *>(instance); }

// Only the typed angles go back to zero here.
void applyFirstActivationDefaults() noexcept { angleH = angleP = angleB = 0.0f; }
