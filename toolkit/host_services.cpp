// host_services.cpp: the services the activation bound, read safely.
#include "toolkit.h"

// Holds the seven services the activation binds, zero-initialised so that each member stays null
// until bound; snapshotSource reads the selection and clock from them.
HostServices hostServices{};

bool snapshotSource(const ItemId *&selection, double &time) noexcept {
    const HostServices &host = hostServices;
    if (!host.interfaceService || !host.timeService || !host.itemService || !host.itemService->itemParam)
        return false;
    selection = host.interfaceService->selectedItems;
    time = host.timeService->currentTime;
    return selection != nullptr;
}
