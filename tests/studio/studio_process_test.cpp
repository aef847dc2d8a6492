// `toolhost studio` as a user starts it: bad input ends it at once with
// status 2 and a message; a good start prints the address, serves, and
// Ctrl-C ends it with status 0.
#include "toolhost_process.h"

#include "http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

using namespace toolhost_test;

TEST(StudioCommand, BadInputEndsItWithStatus2AndAMessage) {
    const std::string folder = freshFolder();
    writeText(folder + "/refused.json", R"({"module": "pellwyn", "steps": [{"do": "up"}]})");
    writeText(folder + "/good.json", R"({"module": "pellwyn", "steps": []})");
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"studio", "missing.json"}, "missing.json: cannot read"},
        {{"studio", "refused.json"}, "refused.json:1: step 1 (up): no tool is active"},
        {{"studio", "--tool", "hammer"}, "--tool"},
        {{"studio", "--port", "70000"}, "--port"},
        {{"studio", "good.json", "--tool", "tamsery"}, "not both"},
        {{"studio", "--scene", "missing.glb"}, "missing.glb"},
        {{"studio", "good.json", "--scene", "refused.json"}, "refused.json"},
    };
    for (const auto &c : cases) {
        const Ran run = toolhost(c.args, folder);
        EXPECT_EQ(run.status, 2) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args.back() << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args.back();
    }
}

TEST(StudioCommand, PrintsTheAddressServesAndEndsOnCtrlC) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // The child runs toolhost directly, with the vestral tool active and --no-open so no
        // browser is started; stderr stays the test's own.
        execl(TOOLHOST, TOOLHOST, "studio", "--tool", "vestral", "--no-open", static_cast<char *>(nullptr));
        // Reached only if execl fails; _exit skips the test framework's exit handlers and stdio
        // flushing in the forked copy.
        _exit(127);
    }
    // The parent closes its write end so that read returns 0 once the child's stdout is closed,
    // rather than blocking forever.
    close(out[1]);
    // "http://127.0.0.1:PORT/?token=TOKEN", the token 32 hexadecimal digits.
    std::string printed, port, token;
    char buffer[256];
    // The check comes before each read, and a read may stop mid-line, so the loop goes on until
    // the whole token has arrived.
    for (;;) {
        const std::size_t at = printed.find("http://127.0.0.1:");
        const std::size_t query = printed.find("/?token=", at);
        if (at != std::string::npos && query != std::string::npos && printed.size() >= query + 8 + 32) {
            port = printed.substr(at + 17, query - at - 17);
            token = printed.substr(query + 8, 32);
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        // At end of file or on an error the token stays empty, and the assertion below reports
        // what was printed.
        if (n <= 0)
            break;
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_FALSE(token.empty()) << printed;
    // Only lowercase hexadecimal digits are accepted in the token.
    ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << printed;

    testhttp::Client client("127.0.0.1", std::stoi(port));
    const auto state = client.Get(("/api/state?token=" + token).c_str());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    EXPECT_NE(state->body.find("Kelzu Vestral++"), std::string::npos) << "the tool is active on the demo scene";

    // SIGINT stands in for Ctrl-C; the studio must end on it with exit status 0.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

namespace {

// A `toolhost studio --tool vestral` started with `environment` added, its
// address read from what it printed; with `--no-open` unless it is to open
// a browser.
struct Launched {
    // After a failed pipe these defaults are returned, and callers catch that case by the empty
    // token.
    pid_t pid = -1;
    int port = 0;
    std::string token;
};

// The entries of `more` go after the fixed arguments; `opening` leaves out --no-open.
Launched launchStudio(bool opening = false, const std::vector<std::string> &environment = {},
                      const std::vector<std::string> &more = {}) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // putenv runs only in the forked child, so the test's own environment is unchanged. The
        // strings it points to stay alive until execv replaces the process.
        for (const std::string &setting : environment)
            putenv(const_cast<char *>(setting.c_str()));
        std::vector<std::string> args = {TOOLHOST, "studio", "--tool", "vestral"};
        if (!opening)
            args.push_back("--no-open");
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char *> argv;
        // execv needs non-const char pointers, and `args` outlives the call.
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(TOOLHOST, argv.data());
        _exit(127);
    }
    close(out[1]);
    Launched launched;
    launched.pid = pid;
    std::string printed;
    char buffer[256];
    // Unlike the first test, each read comes before the check. The loop ends when the token is
    // complete or at end of file, leaving port 0 and an empty token.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<std::size_t>(n));
        const std::size_t at = printed.find("http://127.0.0.1:");
        const std::size_t query = printed.find("/?token=", at);
        if (at != std::string::npos && query != std::string::npos && printed.size() >= query + 8 + 32) {
            launched.port = std::stoi(printed.substr(at + 17, query - at - 17));
            launched.token = printed.substr(query + 8, 32);
            break;
        }
    }
    close(out[0]);
    return launched;
}

// The children of `pid`, from every one of its threads.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    // On Linux, /proc/PID/task/TID/children lists the children of each thread. Every thread is
    // read so that a worker started from any thread is found.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *folder = opendir(tasks.c_str())) {
        while (const dirent *task = readdir(folder)) {
            std::ifstream list(tasks + "/" + task->d_name + "/children");
            for (pid_t child; list >> child;)
                children.push_back(child);
        }
        closedir(folder);
    }
    return children;
}

// Waits up to 10 s for `pid`, which need not be a child, to end.
bool endsWithin10s(pid_t pid) {
    // A pidfd works for any process, not just a child, where waitpid would fail. It becomes
    // readable when the process ends.
    const int watched = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (watched < 0)
        return errno == ESRCH; // already gone
    pollfd ended{watched, POLLIN, 0};
    // poll returns 1 once the pidfd is readable, and 0 when the 10000 ms pass first.
    const bool gone = poll(&ended, 1, 10000) == 1;
    close(watched);
    return gone;
}

} // namespace

// However the studio ends, SIGKILL too, its worker ends with it.
TEST(StudioCommand, ItsWorkerEndsWhenTheStudioIsKilled) {
    const Launched studio = launchStudio();
    ASSERT_FALSE(studio.token.empty());
    // The children are read just after the address is printed; exactly one is expected.
    const std::vector<pid_t> workers = childrenOf(studio.pid);
    ASSERT_EQ(workers.size(), 1u) << "the studio has its session's worker";
    // SIGKILL leaves the studio no chance to stop its worker itself.
    kill(studio.pid, SIGKILL);
    int status = 0;
    // The studio is reaped here. The worker is not the test's child, so it is watched through
    // endsWithin10s.
    waitpid(studio.pid, &status, 0);
    EXPECT_TRUE(endsWithin10s(workers.front())) << "the worker outlived the studio";
}

// A studio killed mid-session has every step it answered in its record
// file, which `toolhost run` replays to the keys the page had; of a step
// on its way at the kill, the file holds all or nothing.
TEST(StudioCommand, AKilledStudiosRecordReplaysToTheStepsAnsweredBeforeTheKill) {
    const std::string folder = freshFolder();
    const Launched studio = launchStudio(false, {}, {"--record", folder + "/session.json"});
    ASSERT_FALSE(studio.token.empty());
    const std::string query = "?token=" + studio.token;
    testhttp::Client client("127.0.0.1", studio.port);
    // Eight steps, the last two nudges on the same control; each is answered before the next is
    // sent.
    for (const char *step : {R"({"do": "type", "control": "P", "value": 10})",
                             R"({"do": "press", "control": "Apply"})",
                             R"({"do": "down", "viewport": "side", "pixel": [300, 200]})",
                             R"({"do": "move", "by": [50, 0]})",
                             R"({"do": "up"})",
                             R"({"do": "time", "value": 1})",
                             R"({"do": "nudge", "control": "H", "positions": [0, 4]})",
                             R"({"do": "nudge", "control": "H", "positions": [9]})"}) {
        const auto answer = client.Post("/api/step" + query, step, "application/json");
        ASSERT_TRUE(answer && answer->status == 200) << step << (answer ? ": " + answer->body : "");
    }
    // This is the scenario the page would save after the eight answered steps.
    const auto saved = client.Get("/api/scenario" + query);
    ASSERT_TRUE(saved && saved->status == 200);
    // Beside it, of the same name (the report names it): the scenario the
    // page saves, and that with the step in flight added.
    const std::string inFlight = R"({"do": "type", "control": "B", "value": -5})";
    // Both copies are named session.json, like the record file, so the reports name the same file
    // and can be compared as text.
    for (const char *other : {"/saved", "/in-flight"})
        ASSERT_EQ(mkdir((folder + other).c_str(), 0700), 0);
    writeText(folder + "/saved/session.json", saved->body);
    // The in-flight step is added as a line after the saved text, the way the record file grows.
    writeText(folder + "/in-flight/session.json", saved->body + inFlight + "\n");

    // A step sent and not waited for: the studio may be anywhere in it.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(studio.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // A hand-built HTTP/1.1 POST whose Content-Length is the body's byte count.
    const std::string request = "POST /api/step" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: " + std::to_string(inFlight.size()) + "\r\n\r\n" + inFlight;
    ASSERT_EQ(send(socket, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // The kill comes right after the send. The studio may not have read the step, may be part way
    // through it, or may have recorded it.
    kill(studio.pid, SIGKILL);
    int status = 0;
    waitpid(studio.pid, &status, 0);
    close(socket);

    const Ran recorded = toolhost({"run", "session.json", "--json"}, folder);
    ASSERT_EQ(recorded.status, 0) << recorded.err << "\n" << readText(folder + "/session.json");
    const Ran before = toolhost({"run", "session.json", "--json"}, folder + "/saved");
    const Ran withIt = toolhost({"run", "session.json", "--json"}, folder + "/in-flight");
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_EQ(withIt.status, 0) << withIt.err;
    // The two candidate outputs must differ, or the either-or check below would prove nothing.
    ASSERT_NE(before.out, withIt.out) << "the step in flight changes a key";
    EXPECT_TRUE(recorded.out == before.out || recorded.out == withIt.out)
        << "recorded:\n" << readText(folder + "/session.json") << "\nsaved:\n" << saved->body;
}

// With --scene the studio works on a glTF scene: its nodes are the items,
// a parent's turn carries its child, and Save glTF gives the scene back
// with the keys made.
TEST(StudioCommand, WorksOnAGltfSceneAndSavesItBack) {
    const std::string folder = freshFolder();
    // The parent's rotation [0, √½, 0, √½] is a quarter turn about Y, carrying the child at (0, 0,
    // 1). The one mesh has a single three-float point held in an inline data URI.
    writeText(folder + "/pair.gltf",
              R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [)"
              R"({"name": "Parent", "rotation": [0, 0.7071067811865476, 0, 0.7071067811865476], "children": [1]},)"
              R"({"name": "Child", "translation": [0, 0, 1], "mesh": 0}],)"
              R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],)"
              R"("accessors": [{"bufferView": 0, "componentType": 5126, "count": 1, "type": "VEC3", "min": [-1, -1, -1], "max": [1, 1, 1]}],)"
              R"("bufferViews": [{"buffer": 0, "byteLength": 12}],)"
              R"("buffers": [{"byteLength": 12, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAA"}]})");
    const Launched studio = launchStudio(false, {}, {"--scene", folder + "/pair.gltf"});
    ASSERT_FALSE(studio.token.empty());
    const std::string query = "?token=" + studio.token;
    testhttp::Client client("127.0.0.1", studio.port);
    // The step must be answered 200 on the glTF scene as on the built-in one.
    const auto answer = client.Post("/api/step" + query, R"({"do": "type", "control": "H", "value": 90})", "application/json");
    ASSERT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "");
    const auto state = client.Get("/api/state" + query);
    ASSERT_TRUE(state && state->status == 200);
    EXPECT_NE(state->body.find("\"Child\""), std::string::npos);
    EXPECT_NE(state->body.find("\"box\""), std::string::npos) << "the child's mesh is drawn as its box";
    const auto scene = client.Get("/api/scene.glb" + query);
    ASSERT_TRUE(scene && scene->status == 200);
    // A GLB file begins with the four bytes "glTF".
    EXPECT_EQ(scene->body.compare(0, 4, "glTF"), 0);
    EXPECT_NE(scene->body.find("\"Parent\""), std::string::npos);
    const auto saved = client.Get("/api/scenario" + query);
    ASSERT_TRUE(saved && saved->status == 200);
    EXPECT_NE(saved->body.find("pair.gltf"), std::string::npos) << "the saved scenario names the scene";
    // SIGTERM ends the studio here; its exit status is not checked.
    kill(studio.pid, SIGTERM);
    int status = 0;
    waitpid(studio.pid, &status, 0);
}

// A studio whose parent went away (a closed terminal, a script that ended)
// ends too, and its worker with it.
TEST(StudioCommand, EndsWhenTheProcessThatStartedItEnds) {
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    // An intermediate process launches the studio and then exits, so the studio loses the process
    // that started it.
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        close(told[0]);
        const Launched studio = launchStudio();
        const std::vector<pid_t> workers = childrenOf(studio.pid);
        // -1 marks a missing worker, which the ASSERT_GT on pids[1] reports.
        const pid_t pids[2] = {studio.pid, workers.empty() ? -1 : workers.front()};
        (void)!write(told[1], pids, sizeof pids);
        _exit(0);
    }
    close(told[1]);
    pid_t pids[2] = {-1, -1};
    // This blocks until the intermediate process has written both pids; a short read, as when it
    // died first, fails here.
    ASSERT_EQ(read(told[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    close(told[0]);
    int status = 0;
    // Reaping the intermediate process completes the loss of the studio's parent.
    waitpid(parent, &status, 0);
    ASSERT_GT(pids[0], 0);
    ASSERT_GT(pids[1], 0);
    // Neither process is the test's child, so both are watched with pidfds.
    EXPECT_TRUE(endsWithin10s(pids[0])) << "the studio outlived its parent";
    EXPECT_TRUE(endsWithin10s(pids[1])) << "its worker outlived it";
}

// The page that sends the browser to the studio holds the token: it is gone
// as soon as the browser has loaded the studio.
TEST(StudioCommand, TheOpeningPageIsRemovedOnceTheBrowserHasFollowedIt) {
    const std::string folder = freshFolder();
    writeText(folder + "/xdg-open", "#!/bin/sh\nexit 0\n");
    chmod((folder + "/xdg-open").c_str(), 0700);
    const std::string temporary = folder + "/tmp";
    mkdir(temporary.c_str(), 0700);
    const Launched studio = launchStudio(
        true, {"DISPLAY=:0", "TMPDIR=" + temporary, "PATH=" + folder + ":" + std::string(std::getenv("PATH"))});
    ASSERT_FALSE(studio.token.empty());
    // Lists the folder's entries, skipping those that start with a dot, including "." and "..".
    const auto entries = [&] {
        std::vector<std::string> names;
        if (DIR *dir = opendir(temporary.c_str())) {
            while (const dirent *entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    };
    // One entry, the page's folder, is expected before any request comes.
    ASSERT_EQ(entries().size(), 1u) << "the opening page's folder, while the browser has not come";

    testhttp::Client client("127.0.0.1", studio.port);
    // Fetching a stylesheet with the token does not count as the browser's visit.
    EXPECT_EQ(client.Get("/studio.css?token=" + studio.token)->status, 200);
    EXPECT_EQ(entries().size(), 1u) << "only the page itself shows the browser came";
    // Loading the page itself with the token is what removes the opening page's folder.
    const auto page = client.Get("/?token=" + studio.token);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(entries().empty()) << "the opening page outlived the browser's visit";

    // Ctrl-C again ends the studio with status 0, even after the page was opened.
    kill(studio.pid, SIGINT);
    int status = 0;
    waitpid(studio.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
