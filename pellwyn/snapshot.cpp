// snapshot.cpp: the selection as the next scaling starts from it.
#include "pellwyn.h"

#include <cmath>

namespace {
constexpr ChannelNames<3> positionChannels{{"Position.X", "Position.Y", "Position.Z"}};
}

// Walks the selection twice at the snapshot time: once to count the items and sum their world
// positions, then, after sizing the records and setting the origin, once to fill each record; the
// selection must end with a null item.
void captureSelection(ToolCommon &common) noexcept {
    ToolInstance &tool = pellwyn(common);
    const ItemId *selection = nullptr;
    double time = 0;
    Vec3 sum{};
    int count = 0;
    if (snapshotSource(selection, time)) {
        const ItemParams readParam(time);
        for (const ItemId *item = selection; *item; ++item, ++count) {
            const Vec3 p = readParam(*item, ITEM_PARAM_WORLD_POSITION);
            for (int k = 0; k < 3; ++k) sum[k] += p[k];
        }
    }
    // If sizing the records throws, nothing is captured, the same as for an empty selection.
    try {
        tool.items.resize(static_cast<std::size_t>(count));
    } catch (...) {
        count = 0;
        tool.items.clear();
    }
    if (count < 1) {
        tool.itemCount = 0; // origin, customOrigin and the panel stay as they were
        return;
    }
    tool.itemCount = count;

    if (tool.originMode == originCenterOfObjs) {
        // The origin becomes the mean world position: items at (0,0,0) and (2,4,0) give (1,2,0).
        for (int k = 0; k < 3; ++k) tool.origin[k] = sum[k] / count;
        tool.customOrigin = tool.origin;
        if (panelOpen(tool))
            for (int k = 0; k < 3; ++k) setNumber(controls.originFields.fields[k], tool.customOrigin[k]);
    } else {
        tool.origin = tool.customOrigin;
    }

    const Vec3 origin = tool.origin;
    const ItemParams readParam(time);
    const ChannelFinder<3> findChannels(positionChannels);
    for (int i = 0; i < count; ++i) {
        ItemRecord &record = tool.items[i];
        const Vec3 startPosition = readParam(selection[i], ITEM_PARAM_WORLD_POSITION);
        Vec3 offset;
        for (int k = 0; k < 3; ++k) offset[k] = startPosition[k] - origin[k];
        // Offset (3,4,0) gives distance 5 and direction (0.6,0.8,0).
        record.distance = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
        // An item on the origin keeps a zero direction, so a drag keys it at the origin whatever
        // the factor.
        if (record.distance != 0)
            for (int k = 0; k < 3; ++k) offset[k] *= 1.0 / record.distance;
        record.direction = offset;
        findChannels(selection[i], record.channels);
    }
}
