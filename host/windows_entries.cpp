// windows_entries.cpp: the service records as a 64-bit Windows module gets
// them. Each function of a record is an entry point that calls the same
// field of the current host's own record when the module calls it, so a
// field a test changed or emptied acts the same for both kinds of module.
#include "windows_entries.h"

#if HOST_GIVES_WINDOWS_X64_ENTRIES

#include "host.h"

namespace host::windows {

namespace {

// The entry point of field `Field` of the record `Record` of the current host.
template <auto Record, auto Field>
struct RecordEntry;
template <typename Service, Service Host::*Record, typename R, typename... A, R (*Service::*Field)(A...)>
struct RecordEntry<Record, Field> {
    static R __attribute__((ms_abi)) call(A... arguments) {
        Host *h = Host::current();
        R (*function)(A...) = h ? (h->*Record).*Field : nullptr;
        if (!function) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return function(arguments...);
    }
};

// Sets field `Field` of the Windows copy from the host's record: its entry
// point, or null where the host's record holds null.
template <auto Record, auto Field, typename Service>
void entryFor(const Service &own, Service &copy) {
    using Function = std::remove_reference_t<decltype(copy.*Field)>;
    copy.*Field = own.*Field ? reinterpret_cast<Function>(&RecordEntry<Record, Field>::call) : nullptr;
}

// The same for a scene service (SceneServices, `member` of it): where the
// host's record holds the host's own function, that function's inline entry,
// which needs no record when called; a function a test put in its place, or
// null, as above.
template <auto Record, auto Field, typename Service>
void sceneEntryFor(const Host &h, Service &copy, Service SceneServices::*member) {
    const Service &own = h.*Record;
    if (own.*Field && own.*Field == ownServices().*member.*Field)
        copy.*Field = ownServicesForWindows().*member.*Field;
    else
        entryFor<Record, Field>(own, copy);
}

void fillItem(Host &h) {
    sceneEntryFor<&Host::itemRecord, &ItemService::itemParam>(h, h.windowsRecords.item, &SceneServices::item);
    sceneEntryFor<&Host::itemRecord, &ItemService::itemChannelGroup>(h, h.windowsRecords.item, &SceneServices::item);
}

void fillChannel(Host &h) {
    sceneEntryFor<&Host::channelRecord, &ChannelService::nextChannel>(h, h.windowsRecords.channel, &SceneServices::channel);
    sceneEntryFor<&Host::channelRecord, &ChannelService::channelName>(h, h.windowsRecords.channel, &SceneServices::channel);
    sceneEntryFor<&Host::channelRecord, &ChannelService::channelEnvelope>(h, h.windowsRecords.channel, &SceneServices::channel);
}

void fillEnvelope(Host &h) {
    sceneEntryFor<&Host::envelopeRecord, &EnvelopeService::findKey>(h, h.windowsRecords.envelope, &SceneServices::envelope);
    sceneEntryFor<&Host::envelopeRecord, &EnvelopeService::setKeyValue>(h, h.windowsRecords.envelope, &SceneServices::envelope);
    sceneEntryFor<&Host::envelopeRecord, &EnvelopeService::createKey>(h, h.windowsRecords.envelope, &SceneServices::envelope);
}

void fillViewport(Host &h) {
    sceneEntryFor<&Host::viewportRecord, &ViewportService::projectPoint>(h, h.windowsRecords.viewport, &SceneServices::viewport);
    sceneEntryFor<&Host::viewportRecord, &ViewportService::gridSize>(h, h.windowsRecords.viewport, &SceneServices::viewport);
}

// panelGlobal is the module's to write, in its own copy.
void fillPanel(Host &h) {
    PanelService &copy = h.windowsRecords.panel;
    entryFor<&Host::panelRecord, &PanelService::createPanel>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::openPanel>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::handlePanel>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::closePanel>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::destroyPanel>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::setPanelAttribute>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::addControl>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::getControl>(h.panelRecord, copy);
    entryFor<&Host::panelRecord, &PanelService::setControl>(h.panelRecord, copy);
}

void *__attribute__((ms_abi)) windowsGetGlobal(const char *serviceName, int useMode) {
    void *record = Host::getGlobal(serviceName, useMode);
    Host *h = Host::current();
    if (!record || !h)
        return record;
    struct Copy {
        void *own;
        void *copy;
        void (*fill)(Host &);
    };
    const Copy copies[] = {
        {&h->itemRecord, &h->windowsRecords.item, fillItem},
        {&h->channelRecord, &h->windowsRecords.channel, fillChannel},
        {&h->envelopeRecord, &h->windowsRecords.envelope, fillEnvelope},
        {&h->viewportRecord, &h->windowsRecords.viewport, fillViewport},
        {&h->panelRecord, &h->windowsRecords.panel, fillPanel},
    };
    for (const Copy &c : copies)
        if (record == c.own) {
            c.fill(*h);
            return c.copy;
        }
    return record; // the time and interface records hold no functions
}

} // namespace

GlobalFunc getGlobal() { return reinterpret_cast<GlobalFunc>(&windowsGetGlobal); }

} // namespace host::windows

#endif
