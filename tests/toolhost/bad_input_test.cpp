// Bad input to the program: one clear message naming the file, line and
// step, exit status 2, and no output file, not even half of one.
#include "toolhost_process.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace toolhost_test;

namespace {

// One bad scenario: what it shows, the scenario text, and the substrings stderr must contain.
struct Case {
    const char *what;
    std::string scenario;
    std::vector<std::string> mentions;
};

// Counts newline characters, so a one-line message that ends in a newline counts 1, while the same
// text without its newline counts 0.
int lineCount(const std::string &text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

TEST(BadInput, EachKindGivesOneMessageExitTwoAndNoPicture) {
    const Case cases[] = {
        {"malformed JSON, a comma missing on line 5",
         "{\n  \"module\": \"pellwyn\",\n  \"steps\": [\n    {\"do\": \"activate\"},\n"
         "    {\"do\": \"type\" \"control\": \"X\"}\n  ]\n}\n",
         {"case.json:5:", "malformed JSON"}},
        {"an unknown field",
         "{\n  \"module\": \"pellwyn\",\n  \"items\": [\n    {\"name\": \"a\", \"postion\": [1, 0, 0]}\n  ],\n"
         "  \"steps\": []\n}\n",
         {"case.json:4:", "items[0]", "unknown field \"postion\""}},
        {"a step naming a control the panel lacks",
         "{\n  \"module\": \"pellwyn\",\n  \"steps\": [\n    {\"do\": \"activate\"},\n"
         "    {\"do\": \"type\", \"control\": \"Q\", \"value\": 2}\n  ]\n}\n",
         {"case.json:5:", "step 2 (type)", "no float field \"Q\"", "X #2"}},
        {"a step naming an item the scene lacks",
         "{\n  \"module\": \"tamsery\",\n  \"items\": [{\"name\": \"a\"}],\n  \"steps\": [\n"
         "    {\"do\": \"activate\"},\n    {\"do\": \"pick\", \"item\": \"ghost\"}\n  ]\n}\n",
         {"case.json:6:", "step 2 (pick)", "\"ghost\""}},
        {"a choice entry the choice lacks",
         "{\"module\": \"pellwyn\", \"steps\": [{\"do\": \"activate\"},\n"
         "  {\"do\": \"choose\", \"control\": \"Method\", \"entry\": \"Squash\"}]}\n",
         {"case.json:2:", "step 2 (choose)", "no entry \"Squash\"", "\"Stretch Flat\""}},
        {"a file that is not a module", "{\n  \"module\": \"junk.p\",\n  \"steps\": []\n}\n",
         {"case.json:2:", "junk.p", "not a loadable module"}},
        {"a module file that is not there", "{\n  \"module\": \"./absent.p\",\n  \"steps\": []\n}\n",
         {"case.json:2:", "absent.p", "no such file"}},
        {"a tool name misspelt", "{\"module\": \"pelwyn\", \"steps\": []}", {"case.json:1:", "unknown tool \"pelwyn\""}},
        {"a move with no button down", "{\"module\": \"pellwyn\", \"steps\": [{\"do\": \"activate\"}, {\"do\": \"move\", \"by\": [1, 0]}]}",
         {"step 2 (move)", "not down"}},
        {"a control of a closed panel",
         "{\"module\": \"pellwyn\", \"steps\": [{\"do\": \"activate\"}, {\"do\": \"close\"}, {\"do\": \"press\", \"control\": \"Apply\"}]}",
         {"step 3 (press)", "not open"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = freshFolder();
        writeText(folder + "/case.json", c.scenario);
        // Written into every folder, so the not-a-module case names a file that exists but is not
        // a shared library.
        writeText(folder + "/junk.p", "not a shared library\n");
        // Runs inside the folder, so case.json, junk.p and out.svg all resolve there.
        const Ran run = toolhost({"run", "case.json", "--svg", "out.svg"}, folder);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        for (const std::string &mention : c.mentions)
            EXPECT_NE(run.err.find(mention), std::string::npos) << "wanted \"" << mention << "\" in: " << run.err;
        // Not even a partly written file may remain.
        EXPECT_FALSE(exists(folder + "/out.svg"));
    }
}

// A step naming the control Aply fails the run, and an out.svg written beforehand must keep its
// exact content.
TEST(BadInput, AFailedRunLeavesAnEarlierPictureAsItWas) {
    const std::string folder = freshFolder();
    writeText(folder + "/case.json", "{\"module\": \"pellwyn\", \"steps\": [{\"do\": \"activate\"}, "
                                     "{\"do\": \"press\", \"control\": \"Aply\"}]}");
    writeText(folder + "/out.svg", "the earlier picture");
    const Ran run = toolhost({"run", "case.json", "--svg", "out.svg"}, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(readText(folder + "/out.svg"), "the earlier picture");
}

// Each mistake must exit 2 with something on stderr. Each --help must exit 0 with Usage on stdout,
// and demo --help must not produce demo.svg.
TEST(BadInput, CommandLineMistakesExitTwoAndHelpExitsZero) {
    const std::string folder = freshFolder();
    const std::vector<std::vector<std::string>> mistakes = {
        {},                                  // no command
        {"run"},                             // no scenario
        {"run", "a.json", "b.json"},         // one too many
        {"run", "a.json", "--colour"},       // no such option
        {"walk"},                            // no such command
        {"run", "missing.json"},             // a scenario that is not there
        {"panel", "nosuch"},                 // a tool that is not there
    };
    for (const auto &args : mistakes) {
        const Ran run = toolhost(args, folder);
        // args[0] identifies the mistake, and the empty list prints (nothing) instead.
        EXPECT_EQ(run.status, 2) << (args.empty() ? "(nothing)" : args[0]) << ": " << run.err;
        EXPECT_NE(run.err, "");
    }
    // The message for a missing scenario must name the file.
    EXPECT_NE(toolhost({"run", "missing.json"}, folder).err.find("missing.json"), std::string::npos);

    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--help"}, {"run", "--help"}, {"panel", "--help"}, {"demo", "--help"}}) {
        const Ran run = toolhost(args, folder);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << args[0];
    }
    EXPECT_FALSE(exists(folder + "/demo.svg")) << "demo --help must not run the demo";
}

// A scenario that cannot be read is reported by its true cause, and one too
// large to be a scenario is refused before it is read.
TEST(BadInput, AnUnreadableScenarioIsNamedByItsCause) {
    const std::string folder = freshFolder();
    // A folder under a .json name must be reported as a folder.
    mkdir((folder + "/folder.json").c_str(), 0755);
    // Sparse: the size is told without writing it.
    ASSERT_EQ(truncate((writeText(folder + "/huge.json", "{"), folder + "/huge.json").c_str(), 1LL << 30), 0);
    // At the limit the file is read (and is no scenario); one byte more is
    // refused unread.
    ASSERT_EQ(truncate((writeText(folder + "/limit.json", "{"), folder + "/limit.json").c_str(), 16 << 20), 0);
    // The comma operator writes a one-byte file, then truncate extends it. 16 << 20 is 16777216,
    // the limit, so limit.json is read and then fails as JSON, while past.json at 16777217 is
    // refused unread. huge.json at 1 << 30 is 1073741824 bytes.
    ASSERT_EQ(truncate((writeText(folder + "/past.json", "{"), folder + "/past.json").c_str(), (16 << 20) + 1), 0);
    const struct {
        const char *file, *mention;
    } cases[] = {
        {"absent.json", "No such file"},
        {"folder.json", "is a folder"},
        {"huge.json", "too large (1073741824 bytes"},
        {"limit.json", "malformed JSON"},
        {"past.json", "too large (16777217 bytes; at most 16777216 bytes are read)"},
        {"/dev/zero", "too large (more than"},
    };
    for (const auto &c : cases) {
        // /dev/zero reports no size, so its message can only say more than the limit. Every case
        // must still exit 2 with a single line.
        const Ran run = toolhost({"run", c.file}, folder);
        EXPECT_EQ(run.status, 2) << c.file;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    }
}

// A word toolhost does not know is named, with the names it knows and the
// closest of them when one is near; a word near none gets no guess.
TEST(BadInput, AnUnknownCommandOrOptionIsNamedWithTheClosestMatch) {
    // Each unknown word must be named with its kind and command. A guess must appear as did you
    // mean NAME?, and a word close to no known name gets no guess at all.
    const std::string folder = freshFolder();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
        const char *guess; // "" for none
    } cases[] = {
        {{"runn", "x.json"}, {"unknown command \"runn\"", "run, panel, demo, validate, guide, studio"}, "run"},
        {{"pnael"}, {"unknown command \"pnael\""}, "panel"},
        {{"walk"}, {"unknown command \"walk\""}, ""},
        {{"run", "x.json", "--jsno"}, {"unknown option \"--jsno\" for run", "--json", "--svg"}, "--json"},
        {{"panel", "--svgg=p.svg", "pellwyn"}, {"unknown option \"--svgg\" for panel"}, "--svg"},
        {{"--verison"}, {"unknown option \"--verison\"", "--help"}, "--version"},
        {{"guide", "-x", "t.html"}, {"unknown option \"-x\" for guide", "-o"}, ""},
    };
    for (const auto &c : cases) {
        const Ran run = toolhost(c.args, folder);
        EXPECT_EQ(run.status, 2) << c.args[0] << ": " << run.err;
        for (const std::string &mention : c.mentions)
            EXPECT_NE(run.err.find(mention), std::string::npos) << "wanted " << mention << " in: " << run.err;
        const std::size_t guess = run.err.find("did you mean");
        // When the case names a guess it must appear exactly. Otherwise did you mean must not
        // appear anywhere.
        if (*c.guess)
            EXPECT_NE(run.err.find(std::string("did you mean ") + c.guess + "?"), std::string::npos) << run.err;
        else
            EXPECT_EQ(guess, std::string::npos) << run.err;
    }
    // What is known passes: a short option with its value joined on, and a
    // negative number where a value goes.
    EXPECT_EQ(toolhost({"run", "--json", "missing.json"}, folder).err.find("unknown"), std::string::npos);
    // In -oout.html the value is joined to -o, and it must not be taken for an unknown option.
    EXPECT_EQ(toolhost({"guide", "-oout.html", "missing.html"}, folder).err.find("unknown"), std::string::npos);
    // The -1 after --seed is its value, not an option, so no unknown option may be reported.
    EXPECT_EQ(toolhost({"validate", "--seed", "-1", "nosuch"}, folder).err.find("unknown option"), std::string::npos);
}

// validate must exit 2 when its bound is invalid: zero sequences, sequences combined with seconds,
// or negative seconds.
TEST(BadInput, ValidateRefusesARunItCannotBound) {
    struct Case {
        std::vector<std::string> args;
        const char *mention;
    };
    const Case cases[] = {
        {{"--sequences", "0"}, "--sequences must be a number of sequences, 1 or more"},
        {{"--sequences", "2", "--seconds", "1"}, "excludes"},
        {{"--seconds", "-1"}, "--seconds must be a number of seconds"},
    };
    const std::string folder = freshFolder();
    for (const Case &c : cases) {
        // Each case's options follow a valid command and tool, so only those options can cause the
        // failure.
        std::vector<std::string> args{"validate", "pellwyn"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran run = toolhost(args, folder);
        EXPECT_EQ(run.status, 2) << c.mention;
        EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    }
}

// A file the loader refuses before any of its code runs is bad input to
// validate as to run: exit status 2 and the loader's reason, no checks.
TEST(BadInput, ValidateRefusesAFileThatIsNoModuleWithExitTwo) {
    // These are files the loader refuses: an empty one, 4096 bytes of x, one of MZ followed by
    // NULs, a folder and a missing name. Both validate and panel must exit 2, name the file and
    // print no FAIL, since no check ran.
    const std::string folder = freshFolder();
    writeText(folder + "/empty.p", "");
    writeText(folder + "/garbage.p", std::string(4096, 'x'));
    writeText(folder + "/windows.p", "MZ" + std::string(200, '\0'));
    mkdir((folder + "/folder.p").c_str(), 0755);
    for (const char *file : {"empty.p", "garbage.p", "windows.p", "folder.p", "absent.p"}) {
        for (const char *command : {"validate", "panel"}) {
            const Ran run = toolhost({command, file}, folder);
            EXPECT_EQ(run.status, 2) << command << " " << file << ": " << run.out << run.err;
            EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
        }
    }
}

// Messages quote at most a line of what the user gave, with every byte
// visible, and numbers as they were written.
TEST(BadInput, MessagesQuoteInputShortAndWhole) {
    const std::string folder = freshFolder();
    // 1 << 20 letters make 1048576 bytes. The message must give this size instead of quoting the
    // name, and stay under 600 bytes.
    const std::string longName(1 << 20, 'a');
    const struct {
        const char *what;
        std::string scenario;
        std::vector<std::string> mentions;
    } cases[] = {
        {"a scale just past the largest",
         R"({"module": "pellwyn", "viewports": [{"view": "front", "scale": 1000000.1}], "steps": []})",
         {"not 1000000.1"}},
        {"a NUL in an item name",
         R"({"module": "pellwyn", "items": [{"name": "a\u0000b"}], "steps": [{"do": "pick", "item": "a\u0000c"}]})",
         {"\"a\\u0000c\"", "not an item"}},
        {"a NUL in the module", R"({"module": "pell\u0000wyn.p", "steps": []})", {"\"pell\\u0000wyn.p\"", "NUL"}},
        {"a module name of 1 MiB", "{\"module\": \"" + longName + "\", \"steps\": []}", {"(1048576 bytes)"}},
        {"a step misspelt", R"({"module": "pellwyn", "steps": [{"do": "dreg"}]})", {"did you mean \"drag\"?"}},
    };
    for (const auto &c : cases) {
        writeText(folder + "/case.json", c.scenario);
        const Ran run = toolhost({"run", "case.json"}, folder);
        EXPECT_EQ(run.status, 2) << c.what;
        // Failure output shows only the first 400 bytes, so a message that quoted the whole name
        // would not flood the log.
        EXPECT_EQ(lineCount(run.err), 1) << c.what << ": " << run.err.substr(0, 400);
        EXPECT_LT(run.err.size(), 600u) << c.what;
        for (const std::string &mention : c.mentions)
            EXPECT_NE(run.err.find(mention), std::string::npos) << c.what << ": wanted " << mention << " in "
                                                                << run.err.substr(0, 400);
    }
}

// Mistakes the option library finds are said with the program's and the
// command's name, and a misspelt tool or check gets the near name.
TEST(BadInput, OptionMistakesNameTheCommandAndTheNearName) {
    // The studio cases exist only in builds with TOOLHOST_HAS_STUDIO. Each mistake must exit 2
    // with its mentions, including the near name for a misspelt tool or check.
    const std::string folder = freshFolder();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {{"run", "--json"}, {"run needs a scenario, --scene FILE, or both"}},
        {{"validate", "pelwyn"}, {"unknown tool \"pelwyn\"", "did you mean pellwyn?"}},
        {{"validate", "pellwyn", "--check", "gird"}, {"no check \"gird\"", "did you mean grid?"}},
#ifdef TOOLHOST_HAS_STUDIO
        {{"studio", "--port", "99999"}, {"toolhost studio: --port", "1 to 65535", "\"99999\""}},
        {{"studio", "--tool", "pelwyn"}, {"toolhost studio: --tool", "did you mean pellwyn?"}},
#endif
    };
    for (const auto &c : cases) {
        const Ran run = toolhost(c.args, folder);
        EXPECT_EQ(run.status, 2) << c.args[0] << ": " << run.err;
        for (const std::string &mention : c.mentions)
            EXPECT_NE(run.err.find(mention), std::string::npos) << "wanted " << mention << " in: " << run.err;
    }
    // run --help must point to the scenario format document.
    EXPECT_NE(toolhost({"run", "--help"}, folder).out.find("docs/scenario-format.md"), std::string::npos);
}
