// module_fixture.h: a tool module loaded from its file and activated in a
// headless host, as Layout would load and activate it. Each tool's test
// fixture derives from it and adds the helpers of its own panel and keys.
#pragma once

#include "host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// The module file a tool's suite runs on: the one this build made, unless
// KELZU_MODULE names another file of the same tool (its 32-bit Windows
// build, say), so the same suite runs on either.
inline const char *moduleFile(const char *built) {
    const char *chosen = std::getenv("KELZU_MODULE");
    return chosen && *chosen ? chosen : built;
}

struct ModuleTest : ::testing::Test {
    host::Host host;
    std::unique_ptr<host::Module> module;
    std::unique_ptr<host::Tool> tool;

    // Opens the module file and activates its tool.
    void load(const char *path) {
        std::string error;
        module = host::Module::open(path, error);
        ASSERT_TRUE(module) << error;
        activate();
    }

    // A new activation of the tool; the previous one, if any, gets done.
    void activate() {
        tool.reset();
        tool = std::make_unique<host::Tool>(host, *module);
        ASSERT_EQ(tool->result(), 0) << host::activationResultText(tool->result());
    }

    // The tool's panel; when the module did not load or made none, the test
    // fails and reads an empty panel instead of crashing the whole suite.
    host::Panel &panel() {
        if (host::Panel *current = host.currentPanel())
            return *current;
        ADD_FAILURE() << "the tool has no panel";
        static host::Panel none;
        return none;
    }

    // The n-th control with this label; a missing one fails the test.
    host::Control &control(const std::string &label, int occurrence = 0) {
        host::Control *found = panel().find(label, occurrence);
        if (!found) ADD_FAILURE() << "no control \"" << label << "\" #" << occurrence;
        static host::Control missing;
        return found ? *found : missing;
    }

    // The value keyed at the current time on the item's channel, if any.
    std::optional<double> key(host::Item &item, const char *channel) {
        const host::Envelope &envelope = item.channel(channel)->envelope;
        const std::ptrdiff_t i = envelope.find(host.scene.time());
        if (i < 0) return std::nullopt;
        return envelope.keys()[static_cast<std::size_t>(i)].value;
    }
};
