// findings.cpp: reading a finding's step and rule back out of its text.
//
// A finding reads "[label, ]step N (DESCRIPTION): ITEM CHANNEL: RULE", or
// for a rule not tied to a step only RULE. Its key is the callback the
// description names and the rule with every number made '#'.
#include "validate/findings.h"

#include <cctype>

namespace validate {

namespace {

// "a key added at t=# holds nan": digits and decimal points of numbers as
// one '#', so that instances at other times and items meet.
std::string withoutNumbers(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool inNumber = std::isdigit(c) || ((c == '.' || c == '-' || c == '+' || c == 'e') && !out.empty() &&
                                                  out.back() == '#' && i + 1 < text.size() &&
                                                  std::isdigit(static_cast<unsigned char>(text[i + 1])));
        if (!inNumber) out += text[i];
        else if (out.empty() || out.back() != '#') out += '#';
    }
    return out;
}

// Splits "... step N (DESCRIPTION): REST" into the description and the
// rest; false when the text names no step.
bool splitStep(const std::string &text, std::string &description, std::string &rest) {
    const std::size_t step = text.find("step ");
    if (step == std::string::npos) return false;
    const std::size_t open = text.find(" (", step);
    if (open == std::string::npos) return false;
    int depth = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) {
            description = text.substr(open + 2, i - open - 2);
            rest = text.compare(i + 1, 2, ": ") == 0 ? text.substr(i + 3) : text.substr(i + 1);
            return true;
        }
    }
    return false;
}

// A key added and a key changed break a rule alike: "a key set to nan".
std::string sameForAddedAndChanged(std::string rule) {
    const std::pair<const char *, const char *> forms[] = {{"a key added at t=# holds ", "a key set to "},
                                                           {"the key at t=# was set to ", "a key set to "},
                                                           {"a key added at t=#", "a key set"},
                                                           {"the key at t=# changed", "a key set"}};
    for (const auto &[form, same] : forms)
        if (rule.rfind(form, 0) == 0) return same + rule.substr(std::string(form).size());
    // A leak shows in every loop that activates or loads the module.
    if (rule.rfind("the heap grew by ", 0) == 0) return "the heap grew over repeated runs";
    return rule;
}

// The rule of "ITEM CHANNEL: RULE": what follows the item and channel.
std::string ruleOf(const std::string &rest) {
    const std::size_t colon = rest.find(": ");
    if (colon == std::string::npos) return withoutNumbers(rest);
    const std::string head = rest.substr(0, colon);
    // An item and a channel: the channel is "Group.Name".
    const std::size_t space = head.rfind(' ');
    const bool namesChannel = space != std::string::npos && head.find('.', space) != std::string::npos;
    return sameForAddedAndChanged(withoutNumbers(namesChannel ? rest.substr(colon + 2) : rest));
}

} // namespace

std::string callbackOf(const std::string &d) {
    const std::string word = d.substr(0, d.find(' '));
    if (word == "start" || word == "down" || word == "move" || word == "up" || word == "activate" ||
        word == "done" || word == "help" || word == "dirty" || word == "count" || word == "handle" ||
        word == "adjust")
        return word;
    if (d.rfind("down on the origin handle", 0) == 0) return "draw and down";
    if (word == "draw") return "draw";
    if (word == "event") return "event";
    if (word == "type" || word == "choose" || word == "drag" || word == "pick" || word == "press" ||
        word == "work" || word == "an")
        return "a control's handler";
    if (word == "the") return "the panel's close callback";
    return "";
}

std::vector<Instance> instancesOf(const ChildOutcome &o) {
    std::vector<Instance> out;
    auto add = [&](const std::string &text, const std::string &rule, const std::string &step) {
        std::string description, rest;
        const bool placed = splitStep(step, description, rest);
        out.push_back({placed ? callbackOf(description) : "", rule, text});
    };
    for (const std::string &text : o.findings) {
        std::string description, rest;
        if (splitStep(text, description, rest)) out.push_back({callbackOf(description), ruleOf(rest), text});
        else out.push_back({"", sameForAddedAndChanged(withoutNumbers(text)), text});
    }
    const std::string in = o.lastStep.empty() ? "the module's load or activation" : o.lastStep;
    if (o.status == ChildOutcome::Status::crashed) add("crashed (" + o.death + ") in " + in, "crashed: " + o.death, o.lastStep);
    if (o.status == ChildOutcome::Status::timedOut) add("hung (" + o.death + ") in " + in, "hung: the check did not end", o.lastStep);
    return out;
}

std::vector<Finding> groupFindings(const std::vector<CheckResult> &results) {
    std::vector<Finding> findings;
    for (const CheckResult &result : results) {
        if (result.outcome.status == ChildOutcome::Status::passed) continue;
        for (const Instance &instance : instancesOf(result.outcome)) {
            Finding *same = nullptr;
            for (Finding &f : findings)
                if (f.callback == instance.callback && f.rule == instance.rule) same = &f;
            if (!same) {
                findings.push_back({instance.callback, instance.rule, instance.text, {}, 0});
                same = &findings.back();
            }
            ++same->instances;
            if (same->checks.empty() || same->checks.back() != result.name) same->checks.push_back(result.name);
        }
    }
    return findings;
}

} // namespace validate
