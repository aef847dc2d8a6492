// guide_command.cpp: `toolhost guide TEMPLATE`: builds the user guide from
// its template by replaying the scenarios it names, and with --check fails
// when a figure the text states is not what the tools now do.
#include "toolhost/commands.h"

#include "replay/files.h"
#include "guide/guide.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace toolhost {

using namespace replay;

namespace {

struct GuideOptions {
    std::string templatePath;
    std::string output;
    bool check = false;
};

// Builds the guide and writes it only when -o names a file. Each mismatch is printed on standard
// error whether or not --check is set. Only with --check do mismatches fail the command, and then
// only after the summary line is printed.
void makeGuide(const GuideOptions &options) {
    // The guide comes back whole, HTML and findings together, so nothing is written before the
    // build has finished.
    const guide::Guide built = guide::buildGuide(options.templatePath, KELZU_VERSION);
    if (!options.output.empty())
        writeFileWhole(options.output, built.html);
    for (const std::string &mismatch : built.mismatches)
        std::cerr << "toolhost guide: " << mismatch << "\n";
    if (options.check) {
        std::cout << built.scenarios.size() << " scenarios replayed, " << built.pictures << " pictures, "
                  << built.mismatches.size() << " figures that do not hold\n";
        // Without --check, a guide with mismatches still succeeds, and its HTML has already been
        // written.
        if (!built.mismatches.empty())
            throw std::runtime_error("the guide states figures the tools no longer give");
    }
}

} // namespace

void addGuideCommand(CLI::App &app) {
    // The options are shared because CLI11 fills them while parsing, after this function has
    // returned. The callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<GuideOptions>();
    CLI::App *command = app.add_subcommand(
        "guide", "Build the user guide from its template (docs/guide/user-guide.html): replay the scenarios it names and "
                 "fill in their pictures, steps and figures. With --check, fail when a figure the text states is "
                 "not what the replay gives.");
    command->add_option("template", options->templatePath, "The guide's template, an HTML file with marks")->required();
    command->add_option("-o,--output", options->output, "Write the guide, one self-contained HTML file, to FILE")
        ->type_name("FILE");
    command->add_flag("--check", options->check,
                      "Exit with status 1 when a figure the text states does not hold (it is reported either way)");
    // The callback runs only when `guide` is the command given and its line has parsed, so
    // templatePath is set.
    command->callback([options] { makeGuide(*options); });
}

} // namespace toolhost
