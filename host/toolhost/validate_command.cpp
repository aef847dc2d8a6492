// validate_command.cpp: `toolhost validate MODULE`: the conformance and
// stress checks on one tool module, each in a child process.
#include "toolhost/commands.h"

#include "replay/input_error.h"
#include "replay/message_text.h"
#include "replay/modules.h"
#include "host.h"
#include "replay/files.h"
#include "validate/report_files.h"
#include "validate/validate.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace toolhost {

using namespace replay;

namespace {

// An empty module, channels or shrinkTo means not given. `seconds` is optional so that absence can
// be told apart from 0. The fields in `options` go to validateModule after runValidate has checked
// them.
struct ValidateArguments {
    std::string module;
    bool list = false;
    validate::Options options;
    std::string channels;
    std::vector<std::string> reports; // "json=FILE", "junit=FILE"
    std::optional<double> seconds;
    std::string shrinkTo;
    std::string replayFile;
};

// An empty name means that report was not asked for.
struct ReportFiles {
    std::string json, junit;
};

// "json=FILE" and "junit=FILE", each at most once.
ReportFiles reportFiles(const std::vector<std::string> &requests) {
    // Example: "json=out/r.json" has '=' at 4, giving kind "json" and file "out/r.json". "json"
    // with no '=' and "json=" with nothing after it are both rejected, and so is an unknown kind
    // such as "xml=a".
    ReportFiles files;
    for (const std::string &request : requests) {
        const std::size_t equals = request.find('=');
        // With no '=', std::min makes the whole request the kind, which then fails the check
        // below.
        const std::string kind = request.substr(0, std::min(equals, request.size()));
        std::string *file = kind == "json" ? &files.json : kind == "junit" ? &files.junit : nullptr;
        if (!file || equals == std::string::npos || equals + 1 == request.size())
            throw InputError("validate: --report takes json=FILE or junit=FILE, not " + quotedInput(request));
        // Each kind may appear only once, so a second "json=" is bad input rather than a silent
        // overwrite.
        if (!file->empty()) throw InputError("validate: --report " + kind + "= is given twice");
        *file = request.substr(equals + 1);
        // A name holding a NUL byte or longer than 4096 characters is refused before any file is
        // opened.
        if (file->find('\0') != std::string::npos || file->size() > 4096)
            throw InputError("validate: --report " + kind + "=" + quotedInput(*file) + " is no file name");
    }
    // One path for both reports would have the second write replace the first.
    if (!files.json.empty() && files.json == files.junit)
        throw InputError("validate: the JSON and the JUnit report cannot both go to " + quotedInput(files.json));
    return files;
}

// --list returns before anything else is checked, so it needs no module. Every argument is checked
// and turned into InputError before the module is loaded or any check runs.
void runValidate(ValidateArguments &args) {
    if (args.list) {
        validate::listChecks(std::cout);
        return;
    }
    if (args.module.empty()) throw InputError("validate: name a module (a tool name or a module file)");
    const std::vector<std::string> known = validate::checkNames();
    // Each named check must be known, and the message suggests the closest known name when there
    // is one.
    for (const std::string &name : args.options.checks)
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            const std::string close = closestName(name, known);
            throw InputError("validate: no check " + quotedInput(name) + " (see --list)" +
                             (close.empty() ? "" : "; did you mean " + close + "?"));
        }
    // `options.seconds` is set only when --seconds was given, so otherwise it keeps its own
    // default.
    if (args.seconds) {
        if (!std::isfinite(*args.seconds) || *args.seconds < 0 || *args.seconds > 1e6)
            throw InputError("validate: --seconds must be a number of seconds, 0 to 1000000");
        args.options.seconds = args.seconds;
    }
    // The help text gives 0 as meaning no limit. NaN and infinity fail isfinite and are refused.
    if (!std::isfinite(args.options.callTimeout) || args.options.callTimeout < 0 || args.options.callTimeout > 3600)
        throw InputError("validate: --call-timeout must be a number of seconds, 0 (no limit) to 3600");
    const ReportFiles files = reportFiles(args.reports);
    if (!std::isfinite(args.options.shrinkSeconds) || args.options.shrinkSeconds < 0 || args.options.shrinkSeconds > 3600)
        throw InputError("validate: --shrink-seconds must be a number of seconds, 0 to 3600");
    // A failing random sequence is shrunk into --shrink-to, or by default
    // into a file beside the report.
    std::string shrinkTo = args.shrinkTo;
    // With no --shrink-to but a report, the sequence file goes beside the report; the JSON report
    // is preferred when both are given. Example: "out/run.json" has its dot at 7 and slash at 3,
    // giving "out/run.sequence.json". "out.d/report" has its dot before the slash, giving
    // "out.d/report.sequence.json".
    if (shrinkTo.empty() && (!files.json.empty() || !files.junit.empty())) {
        const std::string &report = files.json.empty() ? files.junit : files.json;
        const std::size_t dot = report.find_last_of('.');
        const std::size_t slash = report.find_last_of('/');
        const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        shrinkTo = (extension ? report.substr(0, dot) : report) + ".sequence.json";
    }
    if (shrinkTo.find('\0') != std::string::npos || shrinkTo.size() > 4096)
        throw InputError("validate: --shrink-to " + quotedInput(shrinkTo) + " is no file name");
    // Shrinking is turned on only when there is a file to write the result to.
    args.options.shrink = !shrinkTo.empty();
    if (!args.replayFile.empty()) {
        try {
            // The read is bounded by maxShrunkBytes. A malformed file's std::invalid_argument
            // becomes InputError naming that file.
            args.options.replay = validate::readShrunkFile(readFile(args.replayFile, validate::maxShrunkBytes));
        } catch (const std::invalid_argument &e) {
            throw InputError("validate: " + quotedInput(args.replayFile) + ": " + e.what());
        }
    }
    // `sequences` is checked only when given. Zero or a negative count is refused.
    if (args.options.sequences && *args.options.sequences < 1)
        throw InputError("validate: --sequences must be a number of sequences, 1 or more");
    // A tool name or module file is resolved from the current directory. Both refusal checks below
    // and the run use this path.
    args.options.modulePath = modulePath(args.module, ".");
    // A file the loader refuses before running any of it is bad input, not
    // a check that failed.
    std::string refused;
    // The host's own file check runs first. Its reason is written into `refused`, which is then
    // reused for the loader's answer.
    if (!host::checkModuleFile(args.options.modulePath, refused)) throw InputError("validate: " + refused);
    // An empty string from loaderRefusal means the loader accepted the file within the timeout.
    refused = validate::loaderRefusal(args.options.modulePath, args.options.timeout);
    if (!refused.empty()) throw InputError("validate: " + refused);
    // Channels given on the line replace the default that the help describes. Without them,
    // `options.channels` is left untouched.
    if (!args.channels.empty()) args.options.channels = args.channels;

    // `status` is assigned only inside the try block. If validateModule throws, the function
    // leaves through the catch and `status` is never read.
    int status;
    validate::Validation validation;
    try {
        // The findings are printed as checks run, and `validation` collects them for the report
        // files.
        status = validate::validateModule(args.options, std::cout, &validation);
    } catch (const std::invalid_argument &e) {
        throw InputError(std::string("validate: ") + e.what());
    }
    // The reports are written before a failed status is thrown, so a failing module still leaves
    // its reports.
    if (!files.json.empty()) writeFileWhole(files.json, validate::jsonReport(validation));
    if (!files.junit.empty()) writeFileWhole(files.junit, validate::junitReport(validation));
    // The shrunk sequence is written only if it reproduced the failure, and the line printed after
    // it tells how to replay it.
    if (validation.shrunk && validation.shrunk->reproduced) {
        writeFileWhole(shrinkTo, validate::shrunkFileText(args.options.modulePath, validation.shrunk->sequence));
        std::cout << "the shrunk sequence is in " << shrinkTo << "; replay it: toolhost validate "
                  << args.options.modulePath << " --replay " << shrinkTo << "\n";
    }
    // A nonzero status becomes std::runtime_error, raised only after every output has been
    // written.
    if (status != 0) throw std::runtime_error("validate: " + args.options.modulePath + " did not pass every check");
}

} // namespace

void addValidateCommand(CLI::App &app) {
    // The arguments are shared so the parser can fill them after this function returns.
    // runValidate takes them non-const because it fills in `options`.
    auto args = std::make_shared<ValidateArguments>();
    CLI::App *cmd = app.add_subcommand(
        "validate",
        "Check a tool module (ours or another's) for sound behaviour: each check runs in a child process, and after "
        "every step the scene's keys must hold no NaN or infinity, change only at the current time, only on items "
        "that were selected and only on channels the module may key, and never be removed. Exit status 0 only when "
        "every check passed.");
    cmd->add_option("module", args->module, "A tool name (pellwyn, tamsery, vestral) or a module file");
    // With ',' as the delimiter, "--check a,b" and "--check a --check b" give the same list.
    cmd->add_option("--check", args->options.checks, "Run only these checks (repeat, or separate by commas); "
                                                     "\"load\" always runs")
        ->delimiter(',')
        ->type_name("NAME");
    cmd->add_option("--seed", args->options.seed, "The first random sequence's seed (default: a fresh one, printed)");
    // The option is kept so that --sequences can exclude it.
    CLI::Option *seconds =
        cmd->add_option("--seconds", args->seconds, "Run random sequences for this long instead of the level's count; "
                                                    "at least one runs")
            ->type_name("S");
    // Giving both --sequences and --seconds is a parse error, reported before runValidate runs.
    cmd->add_option("--sequences", args->options.sequences,
                    "Run exactly this many random sequences, however long they take, instead of for --seconds")
        ->type_name("N")
        ->excludes(seconds);
    // Values outside 0 to 86400 are refused while the line is parsed.
    cmd->add_option("--timeout", args->options.timeout, "Seconds a check may run before it counts as hung")
        ->capture_default_str()
        ->check(CLI::Range(0u, 86400u));
    cmd->add_option("--call-timeout", args->options.callTimeout,
                    "Seconds one step's calls into the module may take before it is a finding (0: no limit)")
        ->capture_default_str()
        ->type_name("S");
    // The range is bounded by lowestLevel and highestLevel, and CLI11 refuses any level outside
    // it.
    cmd->add_option("--level", args->options.level,
                    "How long and hard the random sequences go, 1 to 10 (docs/testing.md has the table)")
        ->capture_default_str()
        ->check(CLI::Range(validate::lowestLevel, validate::highestLevel));
    cmd->add_option("--report", args->reports, "Also write a report: json=FILE or junit=FILE (repeat for both)")
        ->type_name("KIND=FILE");
    cmd->add_flag("--verbose", args->options.verbose, "Print every instance of every finding under its check");
    cmd->add_option("--shrink-to", args->shrinkTo,
                    "When a random sequence fails, shrink it to the steps that matter and write them to FILE "
                    "(default: beside the report, NAME.sequence.json)")
        ->type_name("FILE");
    cmd->add_option("--shrink-seconds", args->options.shrinkSeconds, "How long shrinking may take")
        ->capture_default_str()
        ->type_name("S");
    cmd->add_option("--replay", args->replayFile, "Run only the shrunk sequence in FILE (written by --shrink-to)")
        ->type_name("FILE");
    cmd->add_option("--channels", args->channels,
                    "The channels the module may key, by name, \"Position.*\" for a group (default: those of "
                    "pellwyn, tamsery or vestral by the module's server name, for any other module every channel "
                    "but Scale.*)")
        ->type_name("LIST");
    cmd->add_flag("--list", args->list, "List the checks and what each covers");
    cmd->callback([args] { runValidate(*args); });
}

} // namespace toolhost
