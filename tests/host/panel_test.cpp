// Panels: the panel service as a module calls it, and the user working the
// controls.
#include "host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace host;

namespace {

class Panels : public ::testing::Test {
protected:
    Host h;
    // ps is initialised after h, in declaration order, so h already exists when the panel service
    // is looked up.
    PanelService &ps = *static_cast<PanelService *>(Host::getGlobal(PANEL_SERVICE_NAME, 0));

    // desc is taken by value, so a caller may pass a temporary initializer list. The service
    // receives a pointer to this copy.
    ControlId add(PanelId panel, const char *type, const char *label, ControlDesc desc = {}) {
        return ps.addControl(panel, type, &desc, label);
    }
    intptr_t getInt(ControlId c, int code) {
        ControlValue v{};
        v.integer.kind = VALUE_KIND_INTEGER;
        ps.getControl(c, code, &v);
        return v.integer.value;
    }
    void setInt(ControlId c, int code, intptr_t value) {
        ControlValue v{};
        v.integer.kind = VALUE_KIND_INTEGER;
        v.integer.value = value;
        ps.setControl(c, code, &v);
    }
};

// Each new control goes at x 10, starting at y 10. Every later one sits at the previous y plus the
// previous height plus 4; for example, a first control of height 20 puts the second at y 34.
TEST_F(Panels, NewControlsStackWithTheirTypesDefaultSizes) {
    PanelId p = ps.createPanel("Tool", nullptr);
    ASSERT_NE(p, nullptr);
    const char *types[] = {"ChoiceControl", "TextControl", "FloatControl", "DragButtonControl",
                           "ButtonControl", "InfoControl", "LWListControl"};
    int expectedY = 10;
    for (const char *type : types) {
        ControlId c = add(p, type, type);
        ASSERT_NE(c, nullptr) << type;
        const ControlType *size = controlType(type);
        ASSERT_TRUE(size) << type;
        EXPECT_EQ(getInt(c, CONTROL_POS_X), 10) << type;
        EXPECT_EQ(getInt(c, CONTROL_POS_Y), expectedY) << type;
        EXPECT_EQ(getInt(c, CONTROL_WIDTH), size->width) << type;
        EXPECT_EQ(getInt(c, CONTROL_HEIGHT), size->height) << type;
        EXPECT_EQ(static_cast<Control *>(c)->kind, size->kind) << type;
        expectedY += size->height + 4;
    }
    // The next control goes below where the last one is now.
    Panel &panel = *static_cast<Panel *>(p);
    // The last control is the LWListControl, and it is moved down to y 500.
    setInt(&panel.controls.back(), CONTROL_POS_Y, 500);
    // 500 + 60 + 4: the list's default height is 60, so the new button goes 4 below the list's new
    // bottom edge.
    EXPECT_EQ(getInt(add(p, "ButtonControl", "Below"), CONTROL_POS_Y), 500 + 60 + 4);

    // An unknown type name gives nullptr and adds nothing, so the panel holds the seven types plus
    // "Below".
    EXPECT_EQ(add(p, "SliderControl", "Unknown type"), nullptr);
    EXPECT_EQ(panel.controls.size(), std::size(types) + 1);
    EXPECT_EQ(panel.title, "Tool");
}

TEST_F(Panels, ChoiceEntriesAndTextLinesAreCopied) {
    PanelId p = ps.createPanel("Tool", nullptr);
    char first[] = "Custom";
    const char *entries[] = {first, "Center of Objs", nullptr};
    // The second field points to a list of entry strings that ends with a null.
    ControlDesc choice{CONTROL_KIND_CHOICE, reinterpret_cast<intptr_t>(entries), 0, 0, 0, 0};
    auto *c = static_cast<Control *>(ps.addControl(p, "ChoiceControl", &choice, "Origin"));
    first[0] = 'X'; // the module's list may change or go away afterwards
    EXPECT_EQ(c->entries, (std::vector<std::string>{"Custom", "Center of Objs"}));
    EXPECT_EQ(c->desc.kind, CONTROL_KIND_CHOICE);
    EXPECT_EQ(c->label, "Origin");

    // A list holding only its null terminator gives no entries.
    const char *noLines[] = {nullptr};
    ControlDesc text{CONTROL_KIND_TEXT, reinterpret_cast<intptr_t>(noLines), 0, 0, 0, 0};
    auto *t = static_cast<Control *>(ps.addControl(p, "TextControl", &text, "Scale"));
    EXPECT_TRUE(t->entries.empty());
}

TEST_F(Panels, ControlAttributesRoundTrip) {
    PanelId p = ps.createPanel("Tool", nullptr);
    ControlId c = add(p, "FloatControl", " X");
    for (int code : {CONTROL_POS_X, CONTROL_POS_Y, CONTROL_WIDTH, CONTROL_HEIGHT}) {
        // 100 + code gives each attribute a different value, so a mix-up between attributes would
        // show.
        setInt(c, code, 100 + code);
        EXPECT_EQ(getInt(c, code), 100 + code) << code;
    }
    int marker = 0;
    setInt(c, CONTROL_USER_DATA, reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(getInt(c, CONTROL_USER_DATA), reinterpret_cast<intptr_t>(&marker));

    // The value keeps one variant per kind, each read back in the caller's kind.
    setInt(c, CONTROL_VALUE, 42);
    ControlValue number{};
    number.number.kind = VALUE_KIND_NUMBER;
    number.number.value = -1.25;
    // Setting a number leaves the integer 42 stored earlier in place.
    ps.setControl(c, CONTROL_VALUE, &number);
    number.number.value = 0;
    ps.getControl(c, CONTROL_VALUE, &number);
    EXPECT_EQ(number.number.value, -1.25);
    EXPECT_EQ(getInt(c, CONTROL_VALUE), 42);
    EXPECT_EQ(static_cast<Control *>(c)->number, -1.25);
    // Every call in this test was valid, so the service refused none of them.
    EXPECT_EQ(h.counters.rejectedCalls, 0u);
}

TEST_F(Panels, TextValuesNeverPassTheBuffersTheyAreGiven) {
    PanelId p = ps.createPanel("Tool", nullptr);
    auto *info = static_cast<Control *>(add(p, "InfoControl", "H"));
    // length is the number of bytes the caller allows the host to read from buffer.
    auto setText = [&](const char *buffer, int length) {
        ControlValue v{};
        v.text.kind = VALUE_KIND_TEXT;
        v.text.buffer = const_cast<char *>(buffer);
        v.text.length = length;
        ps.setControl(info, CONTROL_VALUE, &v);
    };
    // The buffer is filled with '#' first, so any byte written at or past length still shows after
    // the read.
    auto getText = [&](int length) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        ControlValue v{};
        v.text.kind = VALUE_KIND_TEXT;
        v.text.buffer = buffer;
        v.text.length = length;
        ps.getControl(info, CONTROL_VALUE, &v);
        for (std::size_t i = static_cast<std::size_t>(length); i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "written past a buffer of " << length << " at " << i;
        // strnlen stops at length, so the string is built only from bytes the host was allowed to
        // write.
        return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(length)));
    };

    setText("2.500000", 10);
    EXPECT_EQ(info->text, "2.500000");
    EXPECT_EQ(getText(10), "2.500000");
    // A buffer of 4 holds 3 characters and the terminating zero, so "2.500000" comes back as
    // "2.5". A buffer of 1 holds only the zero.
    EXPECT_EQ(getText(4), "2.5");
    EXPECT_EQ(getText(1), "");

    // A buffer without a zero within `length` is taken up to `length` bytes.
    const char unended[4] = {'1', '2', '3', '4'};
    setText(unended, 4);
    EXPECT_EQ(info->text, "1234");
    // Only the first 3 bytes are read, so the text is "100".
    setText("100.000000", 3);
    EXPECT_EQ(info->text, "100");
    setText("ignored", 0);
    EXPECT_EQ(info->text, "");
}

TEST_F(Panels, HandlePanelAnswersWhetherThePanelIsOpen) {
    PanelId p = ps.createPanel("Tool", nullptr);
    ControlId c = add(p, "FloatControl", " X");
    // handlePanel returns a negative value for a panel that is not open and 0 for an open one.
    EXPECT_LT(ps.handlePanel(p, 0), 0); // created, not yet open
    EXPECT_NE(ps.openPanel(p, 0), 0);
    EXPECT_EQ(ps.handlePanel(p, 0), 0);
    ps.closePanel(p);
    EXPECT_LT(ps.handlePanel(p, 0), 0);
    EXPECT_NE(ps.openPanel(p, 0), 0);
    EXPECT_EQ(ps.handlePanel(p, 0), 0);
    ps.destroyPanel(p);
    EXPECT_LT(ps.handlePanel(p, 0), 0);
    // openPanel returns 0 when it refuses. openCalls below still counts this refused call, which
    // makes 3 opens in all.
    EXPECT_EQ(ps.openPanel(p, 0), 0); // a destroyed panel stays shut
    EXPECT_LT(ps.handlePanel(p, 0), 0);

    // Its controls are freed: a read through an old handle is refused.
    // Nothing can be added.
    const std::uint64_t refused = h.counters.rejectedCalls;
    // A refused read gives 0 and adds exactly one to rejectedCalls.
    EXPECT_EQ(getInt(c, CONTROL_POS_X), 0);
    EXPECT_EQ(h.counters.rejectedCalls, refused + 1);
    EXPECT_EQ(add(p, "FloatControl", " Y"), nullptr);
    const Panel &panel = *static_cast<Panel *>(p);
    EXPECT_TRUE(panel.destroyed);
    EXPECT_TRUE(panel.controls.empty());
    EXPECT_EQ(panel.openCalls, 3);
    EXPECT_EQ(panel.closeCalls, 1);
    EXPECT_EQ(panel.destroyCalls, 1);
}

// As Layout's allocator may, the host hands a destroyed panel's control
// handles out again, oldest freed first: a panel built like the destroyed one
// gets exactly its handles. With reuse off, a destroyed panel keeps its
// controls, and none of its handles is handed out again.
TEST_F(Panels, ADestroyedPanelsControlHandlesGoToTheNextControls) {
    // The same steps run with reuse on and then off. With reuse on, the handles freed here can go
    // to the later panel.
    for (bool reuse : {true, false}) {
        SCOPED_TRACE(reuse ? "reuse on" : "reuse off");
        h.reuseControls = reuse;
        PanelId first = ps.createPanel("First", nullptr);
        std::vector<ControlId> old;
        for (const char *label : {"a", "b", "c"}) old.push_back(add(first, "ButtonControl", label));
        setInt(old[1], CONTROL_POS_X, 77);
        ps.destroyPanel(first);
        ps.destroyPanel(first); // a second destroy frees nothing twice
        EXPECT_EQ(static_cast<Panel *>(first)->controls.size(), reuse ? 0u : 3u);

        PanelId second = ps.createPanel("Second", nullptr);
        std::vector<ControlId> made;
        for (const char *label : {"d", "e", "f", "g"}) made.push_back(add(second, "FloatControl", label));
        for (std::size_t i = 0; i < made.size(); ++i) {
            // With reuse on, the first three new controls get the three old handles in order. The
            // fourth gets a handle that is new.
            const bool reused = i < old.size() && made[i] == old[i];
            EXPECT_EQ(reused, reuse && i < old.size()) << i;
            if (i >= old.size() || !reuse) {
                for (ControlId o : old) EXPECT_NE(made[i], o) << i;
            }
        }
        // A reused handle is the new control, made afresh.
        const Control &e = *static_cast<Control *>(made[1]);
        EXPECT_EQ(e.label, "e");
        EXPECT_EQ(e.typeName, "FloatControl");
        EXPECT_EQ(e.panel, second);
        EXPECT_EQ(getInt(made[1], CONTROL_POS_X), 10);
        // With reuse, old[1] names the new control "e", which sits at the default x of 10. Without
        // reuse, it is still the old button at 77.
        EXPECT_EQ(getInt(old[1], CONTROL_POS_X), reuse ? 10 : 77);
        ps.destroyPanel(second);
    }
}

TEST_F(Panels, UnknownHandlesAreRefusedWithoutHarm) {
    int notAPanel = 0;
    // Each refused call below adds one to rejectedCalls, and there are seven of them in all.
    EXPECT_LT(ps.handlePanel(nullptr, 0), 0);
    EXPECT_LT(ps.handlePanel(&notAPanel, 0), 0);
    ps.closePanel(&notAPanel);
    ps.destroyPanel(nullptr);
    EXPECT_EQ(add(&notAPanel, "FloatControl", " X"), nullptr);
    // The service never wrote through the handle it did not recognise.
    EXPECT_EQ(notAPanel, 0);

    ControlValue v{};
    v.integer.kind = VALUE_KIND_INTEGER;
    v.integer.value = 77;
    ps.getControl(&notAPanel, CONTROL_VALUE, &v);
    // The refused read overwrote the preset 77 with 0.
    EXPECT_EQ(v.integer.value, 0);
    ps.setControl(nullptr, CONTROL_VALUE, &v);
    EXPECT_EQ(h.counters.rejectedCalls, 7u);
}

TEST_F(Panels, PanelAttributes) {
    PanelId p = ps.createPanel("Tool", nullptr);
    int width = 277, height = 300;
    ps.setPanelAttribute(p, PANEL_WIDTH, &width);
    ps.setPanelAttribute(p, PANEL_HEIGHT, &height);
    // The close callback is a lambda with no captures, so it converts to a plain PanelCloseFunc.
    // For that reason, what it records has to go into statics.
    static PanelId closedPanel;
    static void *closedData;
    static int handleAnswerInCallback;
    PanelCloseFunc onClose = [](PanelId panel, void *userData) {
        closedPanel = panel;
        closedData = userData;
        auto &service = *static_cast<PanelService *>(Host::getGlobal(PANEL_SERVICE_NAME, 0));
        // The service is fetched again through getGlobal because the callback has no access to the
        // fixture.
        handleAnswerInCallback = service.handlePanel(panel, 0);
    };
    ps.setPanelAttribute(p, PANEL_CLOSE_CALLBACK, reinterpret_cast<void *>(onClose));

    Panel &panel = *static_cast<Panel *>(p);
    EXPECT_EQ(panel.width, 277);
    EXPECT_EQ(panel.height, 300);
    EXPECT_EQ(panel.closeCallback, onClose);

    // The module's own close does not call the callback; the user's does,
    // while the panel is still open, and then closes it.
    ps.openPanel(p, 0);
    // Both values are preset so the checks below show the callback wrote them.
    closedData = &width;
    handleAnswerInCallback = -7;
    h.closePanel(panel);
    EXPECT_EQ(closedPanel, p);
    EXPECT_EQ(closedData, nullptr);
    // A result of 0 shows the panel was still open while the callback ran.
    EXPECT_EQ(handleAnswerInCallback, 0);
    EXPECT_FALSE(panel.open);
    // A closed panel cannot be closed by the user, so the host throws a logic_error.
    EXPECT_THROW(h.closePanel(panel), std::logic_error);

    closedPanel = nullptr;
    ps.openPanel(p, 0);
    // A close by the module does not call the callback.
    ps.closePanel(p);
    EXPECT_EQ(closedPanel, nullptr);
}

// ---- the user ----------------------------------------------------------------

struct HandlerLog {
    ControlId control = nullptr;
    void *userData = nullptr;
    intptr_t integer = 0;
    double number = 0;
    int calls = 0;
};
// The handler is a plain function pointer, so what it sees is kept in this global. SetUp resets it
// before each test.
HandlerLog handlerLog;

void loggingHandler(ControlId control, void *userData) {
    handlerLog.control = control;
    handlerLog.userData = userData;
    // The control's value is copied at the moment of the call, which shows the value was set
    // before the handler ran.
    handlerLog.integer = static_cast<Control *>(control)->integer;
    handlerLog.number = static_cast<Control *>(control)->number;
    ++handlerLog.calls;
}

class UserWorksPanel : public Panels {
protected:
    void SetUp() override {
        handlerLog = {};
        panelId = ps.createPanel("Tool", nullptr);
        ps.openPanel(panelId, 0);
        // The entries array may end with SetUp, because addControl copies the entries.
        const char *entries[] = {"Keep", "Rotate", nullptr};
        choice = wired(add(panelId, "ChoiceControl", "Method",
                           {CONTROL_KIND_CHOICE, reinterpret_cast<intptr_t>(entries), 0, 0, 0, 0}));
        field = wired(add(panelId, "FloatControl", " H"));
        nudge = wired(add(panelId, "DragButtonControl", "", {CONTROL_KIND_DRAG_BUTTON, -1, 0, 0, 0, 0}));
        button = wired(add(panelId, "ButtonControl", "Apply"));
        list = wired(add(panelId, "LWListControl", "",
                         {CONTROL_KIND_LIST, reinterpret_cast<intptr_t>(&Host::getGlobal), 5, 0, 0, 0}));
    }
    // Every control gets the same user data and handler, so handlerLog shows which control fired
    // and with what data.
    Control *wired(ControlId c) {
        setInt(c, CONTROL_USER_DATA, reinterpret_cast<intptr_t>(&instance));
        setInt(c, CONTROL_EVENT_HANDLER, reinterpret_cast<intptr_t>(&loggingHandler));
        return static_cast<Control *>(c);
    }
    int instance = 0;
    PanelId panelId = nullptr;
    Control *choice = nullptr, *field = nullptr, *nudge = nullptr, *button = nullptr, *list = nullptr;
};

TEST_F(UserWorksPanel, EachActionSetsTheValueThenCallsTheHandler) {
    Item &cube = h.scene.addItem("Cube");
    Item &light = h.scene.addItem("Light");
    // listItems gives the scene's items in the order they were added.
    EXPECT_EQ(h.listItems(), (std::vector<ItemId>{&cube, &light}));

    h.choose(*choice, 1);
    EXPECT_EQ(handlerLog.integer, 1);
    h.typeNumber(*field, 12.5);
    EXPECT_EQ(handlerLog.number, 12.5);
    h.dragTo(*nudge, -3);
    EXPECT_EQ(handlerLog.integer, -3);
    h.pick(*list, &light);
    // Picking an item stores its pointer as the list's integer value.
    EXPECT_EQ(handlerLog.integer, reinterpret_cast<intptr_t>(&light));
    EXPECT_EQ(getInt(list, CONTROL_VALUE), reinterpret_cast<intptr_t>(&light));
    h.press(*button);
    EXPECT_EQ(handlerLog.control, button);
    EXPECT_EQ(handlerLog.userData, &instance);
    // Each of the five actions called the handler exactly once.
    EXPECT_EQ(handlerLog.calls, 5);

    // A control without a handler takes the value and calls nothing.
    setInt(field, CONTROL_EVENT_HANDLER, 0);
    h.typeNumber(*field, 3.0);
    EXPECT_EQ(field->number, 3.0);
    EXPECT_EQ(handlerLog.calls, 5);
}

TEST_F(UserWorksPanel, WhatThePanelDoesNotOfferDoesNothing) {
    Item stray;
    h.choose(*choice, 1);
    // There are only two entries, so indexes 2 and -1 are ignored, and so is an item that is not
    // in the scene. Only the first choose reaches the handler.
    h.choose(*choice, 2);
    h.choose(*choice, -1);
    EXPECT_EQ(choice->integer, 1);
    h.pick(*list, &stray);
    EXPECT_EQ(list->integer, 0);
    EXPECT_EQ(handlerLog.calls, 1);
}

TEST_F(UserWorksPanel, RefusesWhatNoUserCouldDo) {
    // A user cannot type into a choice control or press a drag button, so the host throws and no
    // handler runs.
    EXPECT_THROW(h.typeNumber(*choice, 1.0), std::logic_error); // not a float field
    EXPECT_THROW(h.press(*nudge), std::logic_error);
    EXPECT_EQ(handlerLog.calls, 0);

    // A pick of nullptr is accepted. It stores 0 and calls the handler, which is one of the two
    // calls counted at the end.
    h.pick(*list, nullptr); // the list reporting no item
    EXPECT_EQ(handlerLog.integer, 0);

    ps.closePanel(panelId);
    EXPECT_THROW(h.press(*button), std::logic_error);
    EXPECT_THROW(h.dragTo(*nudge, 5), std::logic_error);
    // The drag that threw left the control's value unchanged.
    EXPECT_EQ(nudge->integer, 0);
    h.fire(*nudge); // a test can still call the handler directly
    EXPECT_EQ(handlerLog.calls, 2);
}

// ---- faults ------------------------------------------------------------------

TEST_F(Panels, CreatePanelCanBeMadeToFail) {
    h.faults.createPanelFails = true;
    // A failed create records no panel and leaves no panel current. The next create that succeeds
    // becomes current.
    EXPECT_EQ(ps.createPanel("Tool", nullptr), nullptr);
    EXPECT_TRUE(h.panels.empty());
    EXPECT_EQ(h.currentPanel(), nullptr);
    h.faults.createPanelFails = false;
    PanelId p = ps.createPanel("Tool", nullptr);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(p, h.currentPanel());
}

TEST_F(Panels, AddControlFailsAtTheNthCallOfEachPanel) {
    // Failures are counted per panel from 0, so each panel's third addControl call fails. The call
    // is still counted, and the control after it is placed.
    h.faults.addControlFailsAt = 2;
    for (const char *title : {"First", "Second"}) {
        PanelId p = ps.createPanel(title, nullptr);
        std::vector<bool> made;
        for (const char *label : {"a", "b", "c", "d"})
            made.push_back(add(p, "ButtonControl", label) != nullptr);
        EXPECT_EQ(made, (std::vector<bool>{true, true, false, true})) << title;
        const Panel &panel = *static_cast<Panel *>(p);
        ASSERT_EQ(panel.controls.size(), 3u);
        EXPECT_EQ(panel.controls[2].label, "d");
        EXPECT_EQ(panel.addControlCalls, 4);
    }
    EXPECT_EQ(h.counters.rejectedCalls, 0u); // an injected failure is not the module's fault
}

TEST_F(Panels, FindsControlsByLabelAndOccurrence) {
    PanelId p = ps.createPanel("Tool", nullptr);
    ControlId first = add(p, "FloatControl", " X");
    add(p, "DragButtonControl", "");
    ControlId second = add(p, "FloatControl", " X");
    Panel &panel = *static_cast<Panel *>(p);
    // The occurrence count starts at 0, and labels must match exactly, so "X" does not match " X".
    EXPECT_EQ(panel.find(" X"), first);
    EXPECT_EQ(panel.find(" X", 1), second);
    EXPECT_EQ(panel.find(" X", 2), nullptr);
    EXPECT_EQ(panel.find("X"), nullptr);
    // at gives the control at an index, or nullptr past the end.
    EXPECT_EQ(panel.at(1), &panel.controls[1]);
    EXPECT_EQ(panel.at(3), nullptr);
}

} // namespace
