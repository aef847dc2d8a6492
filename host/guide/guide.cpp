// guide.cpp: filling the guide template's marks from replays.
#include "guide/guide.h"

#include "guide/figures.h"
#include "replay/files.h"
#include "guide/html.h"
#include "replay/input_error.h"
#include "replay/modules.h"
#include "guide/pictures.h"
#include "replay/session.h"
#include "guide/steps.h"
#include "replay/svg.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>

namespace guide {

namespace {

using replay::InputError;

// The tool's panel as it opens in a fresh host. The host's controls go with
// the host, so the panel keeps copies of its own and lists those.
struct OpenedPanel {
    // Growing a deque at its end leaves earlier elements where they are. A vector could move them
    // and leave the list's earlier entries dangling.
    std::deque<host::Control> controls; // a deque: the panel's list points into it
    host::Panel panel;
};

// Opens the tool in a throwaway host and copies the panel it shows. The host and its controls are
// gone once this returns, and the tool is destroyed before the module and host it was built on. A
// nonzero activation result or a missing panel throws InputError naming the module.
std::shared_ptr<const OpenedPanel> panelAsOpened(const std::string &module, const std::string &folder) {
    host::Host host;
    const std::unique_ptr<host::Module> opened = replay::openModule(module, folder);
    host::Tool tool(host, *opened);
    if (tool.result() != 0)
        throw InputError(module + ": the tool did not activate: " + host::activationResultText(tool.result()));
    const host::Panel *panel = host.currentPanel();
    if (!panel)
        throw InputError(module + ": the tool made no panel");
    auto copy = std::make_shared<OpenedPanel>();
    copy->panel = *panel;
    // The copied list is rebuilt so that it refers to the copies in `controls`. Each copy's panel
    // pointer is cleared, so none refers back to the vanished host's panel.
    copy->panel.controls.clear();
    for (const host::Control &c : panel->controls) {
        host::Control &kept = copy->controls.emplace_back(c);
        kept.panel = nullptr;
        copy->panel.controls.push_back(kept);
    }
    return copy;
}

// One replayed scenario, cached by name so that every mark using it shares a single replay.
struct Played {
    replay::Scenario scenario;
    std::shared_ptr<const OpenedPanel> opened; // the panel as it opens, to name the fields the steps use
    replay::Outcome outcome;
};

// What moved: one row per item that was selected or changed, its position
// and rotation before and after; a changed value in bold. Columns of a kind
// that changed for no item are left out.
std::string movesTable(const replay::Outcome &o) {
    // Changes are judged on the printed text, so 1.00001 and 1.00002 both print "1" and count as
    // unchanged.
    bool anyPosition = false, anyRotation = false;
    for (const replay::ItemPose &p : o.items) {
        anyPosition |= position(p.positionBefore) != position(p.positionAfter);
        anyRotation |= rotation(p.rotationBefore) != rotation(p.rotationAfter);
    }
    // When nothing moved, the position columns are still shown so the table keeps at least one
    // pair of columns.
    if (!anyPosition && !anyRotation)
        anyPosition = true;
    std::string out = "<table class=\"moves\">\n<tr><th>item</th>";
    if (anyPosition)
        out += "<th>position before</th><th>position after</th>";
    if (anyRotation)
        out += "<th>heading, pitch, bank before</th><th>heading, pitch, bank after</th>";
    out += "</tr>\n";
    auto pair = [](const std::string &before, const std::string &after) {
        const std::string shown = before == after ? withMinus(after) : "<strong>" + withMinus(after) + "</strong>";
        return "<td>" + withMinus(before) + "</td><td>" + shown + "</td>";
    };
    for (const replay::ItemPose &p : o.items) {
        const bool moved = position(p.positionBefore) != position(p.positionAfter) ||
                           rotation(p.rotationBefore) != rotation(p.rotationAfter);
        // Rows cover selected items and any item that moved. A moved item that was not selected is
        // marked as such.
        if (!p.selected && !moved)
            continue;
        out += "<tr><td>" + escaped(p.name) + (p.selected ? "" : " (not selected)") + "</td>";
        if (anyPosition)
            out += pair(position(p.positionBefore), position(p.positionAfter));
        if (anyRotation)
            out += pair(rotation(p.rotationBefore), rotation(p.rotationAfter));
        out += "</tr>\n";
    }
    return out + "</table>";
}

// The template without its HTML comments, which are notes for whoever edits
// it, not for the reader; each keeps its line ends, so lines keep their
// numbers for messages.
std::string withoutComments(const std::string &text) {
    // Each comment is replaced by as many line ends as it spans, so line numbers counted later in
    // build still match the template file. A "<!--" that never closes stops the stripping, and the
    // rest is kept unchanged.
    std::string out;
    std::size_t done = 0;
    for (std::size_t open = text.find("<!--"); open != std::string::npos; open = text.find("<!--", done)) {
        const std::size_t close = text.find("-->", open + 4);
        if (close == std::string::npos)
            break;
        out += text.substr(done, open - done);
        out += std::string(static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(open),
                                                               text.begin() + static_cast<std::ptrdiff_t>(close), '\n')),
                           '\n');
        done = close + 3;
    }
    return out + text.substr(done);
}

// Makes one pass over the template and fills each mark in order. line_ is set before each mark so
// fail() can name the line. cache_ makes each scenario replay at most once.
class Builder {
public:
    Builder(const std::string &templatePath, const std::string &version)
        : file_(templatePath), folder_(replay::folderOf(templatePath)), version_(version) {}

    Guide build() {
        const std::string text = withoutComments(replay::readFile(file_));
        std::size_t done = 0;
        for (std::size_t open = text.find("{{"); open != std::string::npos; open = text.find("{{", done)) {
            // The line is one more than the number of line ends before the mark's "{{".
            line_ = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(open), '\n'));
            const std::size_t close = text.find("}}", open + 2);
            if (close == std::string::npos)
                fail("a mark opens with {{ and never closes");
            guide_.html += text.substr(done, open - done);
            // The mark's text between the braces is trimmed before fill reads it.
            guide_.html += fill(replay::trimmed(text.substr(open + 2, close - open - 2)));
            done = close + 2;
        }
        guide_.html += text.substr(done);
        return guide_;
    }

private:
    [[noreturn]] void fail(const std::string &message) const {
        throw InputError(file_ + ":" + std::to_string(line_) + ": " + message);
    }

    const Played &played(const std::string &name) {
        // The allowed characters exclude '/' and '.', so the name always names a file directly
        // inside scenarios/.
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
            fail("\"" + name + "\" is not a scenario name (lower-case letters, digits and dashes)");
        if (auto found = cache_.find(name); found != cache_.end())
            return *found->second;
        // Nothing is cached or listed unless loading, opening the panel and replaying all succeed.
        // A failure is re-thrown with the scenario's name and the template line.
        try {
            auto p = std::make_unique<Played>();
            p->scenario = replay::loadScenario(folder_ + "/scenarios/" + name + ".json");
            p->opened = panelAsOpened(p->scenario.module, p->scenario.folder);
            p->outcome = replay::play(p->scenario);
            guide_.scenarios.push_back(name);
            return *cache_.emplace(name, std::move(p)).first->second;
        } catch (const InputError &e) {
            fail(std::string("scenario ") + name + ": " + e.what());
        }
    }

    // The running picture count gives each picture its own prefix: "p1-", "p2-", and so on.
    std::string picture(const std::string &svg) {
        return inlined(svg, "p" + std::to_string(++guide_.pictures) + "-");
    }

    // The kind is the mark's first word. "version" must be the whole mark. "panel" is tried before
    // the colon test, so a panel mark is never read as a figure. Any other mark containing ':' is
    // a figure.
    std::string fill(const std::string &mark) {
        const std::size_t space = mark.find(' ');
        const std::string kind = mark.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : replay::trimmed(mark.substr(space + 1));
        if (mark == "version")
            return escaped(version_);
        if (kind == "panel") {
            try {
                // The argument names the tool's module, which is opened from the template's
                // folder.
                return picture(panelPicture(panelAsOpened(argument, folder_)->panel));
            } catch (const InputError &e) {
                fail(std::string("panel: ") + e.what());
            }
        }
        if (mark.find(':') == std::string::npos) {
            if (kind == "scene") {
                replay::Outcome outcome = played(argument).outcome;
                return picture(replay::sceneSvg({outcome}, false));
            }
            if (kind == "steps") {
                const Played &p = played(argument);
                std::string out = "<ol class=\"steps\">\n";
                // Steps are described against the panel as it first opens, not as the steps leave
                // it.
                for (const std::string &step : describeSteps(p.scenario, p.opened->panel))
                    out += "<li>" + withMinus(escaped(step)) + "</li>\n";
                return out + "</ol>";
            }
            if (kind == "moves")
                return movesTable(played(argument).outcome);
            fail("unknown mark {{" + mark + "}} (version, panel, scene, steps, moves, or a figure: NAME: SUBJECT = VALUE)");
        }
        return figure(mark);
    }

    // NAME: SUBJECT = STATED, or check NAME: SUBJECT = STATED.
    std::string figure(std::string mark) {
        const bool silent = mark.rfind("check ", 0) == 0;
        if (silent)
            mark = replay::trimmed(mark.substr(6));
        // Without a colon, `colon` is npos, so the search for '=' also fails and the mark is
        // rejected as stating no value. For "drag: Cube position = (1, 0, 0)" the name is "drag",
        // the subject "Cube position" and the stated value "(1, 0, 0)".
        const std::size_t colon = mark.find(':'), equals = mark.find('=', colon);
        if (equals == std::string::npos)
            fail("the figure {{" + mark + "}} states no value: write NAME: SUBJECT = VALUE");
        const std::string name = replay::trimmed(mark.substr(0, colon));
        const std::string subject = replay::trimmed(mark.substr(colon + 1, equals - colon - 1));
        const std::string stated = replay::trimmed(mark.substr(equals + 1));
        std::string replayed;
        try {
            replayed = answer(played(name).outcome, subject);
        } catch (const std::invalid_argument &e) {
            fail(name + ": \"" + subject + "\" " + e.what());
        }
        // The comparison is on text, so "1.50" does not match the replay's "1.5". A mismatch is
        // recorded and the build goes on, and the page shows the replay's value either way.
        if (replayed != stated)
            guide_.mismatches.push_back(file_ + ":" + std::to_string(line_) + ": " + name + ": " + subject +
                                        ": the text states " + stated + ", the replay gives " + replayed);
        return silent ? "" : withMinus(escaped(replayed));
    }

    std::string file_, folder_, version_;
    int line_ = 0;
    std::map<std::string, std::unique_ptr<Played>> cache_;
    Guide guide_;
};

} // namespace

// Each call builds with a fresh Builder, so no cache or picture count carries over between guides.
Guide buildGuide(const std::string &templatePath, const std::string &version) {
    return Builder(templatePath, version).build();
}

} // namespace guide
