// `toolhost studio` as a user starts it: bad input ends it at once with
// status 2 and a message; a good start prints the address, serves, and
// Ctrl-C ends it with status 0.
#include "toolhost_process.h"

#include "http_client.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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
        execl(TOOLHOST, TOOLHOST, "studio", "--tool", "vestral", "--no-open", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // "http://127.0.0.1:PORT/?token=TOKEN", the token 32 hexadecimal digits.
    std::string printed, port, token;
    char buffer[256];
    for (;;) {
        const std::size_t at = printed.find("http://127.0.0.1:");
        const std::size_t query = printed.find("/?token=", at);
        if (at != std::string::npos && query != std::string::npos && printed.size() >= query + 8 + 32) {
            port = printed.substr(at + 17, query - at - 17);
            token = printed.substr(query + 8, 32);
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_FALSE(token.empty()) << printed;
    ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << printed;

    testhttp::Client client("127.0.0.1", std::stoi(port));
    const auto state = client.Get(("/api/state?token=" + token).c_str());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    EXPECT_NE(state->body.find("Kelzu Vestral++"), std::string::npos) << "the tool is active on the demo scene";

    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
