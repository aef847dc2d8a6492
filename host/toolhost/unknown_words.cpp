// unknown_words.cpp: a mistyped command or option, named with what exists.
#include "toolhost/unknown_words.h"

#include "replay/message_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>

namespace toolhost {

namespace {

std::string listed(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// "--name" or "-n", each name of each option the command takes.
std::vector<std::string> optionNames(const CLI::App &command) {
    std::vector<std::string> names;
    for (const CLI::Option *option : command.get_options()) {
        for (const std::string &name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string &name : option->get_snames())
            names.push_back("-" + name);
    }
    return names;
}

// A word that stands for an option: "--x", or "-x" with a letter (so "-1"
// stays a number).
bool looksLikeOption(const std::string &word) {
    return word.rfind("--", 0) == 0 ? word.size() > 2
                                    : word.size() > 1 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
}

std::string unknownText(const std::string &kind, const std::string &word, const std::string &where,
                        const std::vector<std::string> &names) {
    std::string out = "unknown " + kind + " \"" + word + "\"" + where + " (" + kind + "s: " + listed(names) + ")";
    if (const auto close = closestName(word, names))
        out += "; did you mean " + *close + "?";
    return out;
}

} // namespace

std::optional<std::string> closestName(const std::string &word, const std::vector<std::string> &names) {
    // Options are compared without their dashes, so "-x" is not one edit from "-o".
    auto bare = [](const std::string &name) { return name.substr(std::min(name.find_first_not_of('-'), name.size())); };
    std::optional<std::string> best;
    std::size_t bestDistance = 3;
    for (const std::string &name : names) {
        const std::size_t d = replay::editDistance(bare(word), bare(name));
        if (d < bestDistance && d < bare(word).size()) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<std::string> unknownWord(const CLI::App &app, const std::vector<std::string> &args) {
    std::vector<std::string> commands;
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
        commands.push_back(sub->get_name());
    const CLI::App *command = &app;
    for (const std::string &arg : args) {
        if (arg == "--")
            break;
        if (looksLikeOption(arg)) {
            // "--name=value", or "-n" with its value joined on.
            const std::string name = arg[1] == '-' ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
            const std::vector<std::string> names = optionNames(*command);
            if (std::find(names.begin(), names.end(), name) == names.end())
                return unknownText("option", name, command == &app ? "" : " for " + command->get_name(), names);
        } else if (command == &app) {
            // The first word that is no option names the command.
            if (std::find(commands.begin(), commands.end(), arg) == commands.end())
                return unknownText("command", arg, "", commands);
            command = app.get_subcommand(arg);
        }
    }
    return std::nullopt;
}

} // namespace toolhost
