// The client that docs/live-tuning.md shows, taken from the page and run with Python as a user
// runs it, against a live-tuning server of this process on 127.0.0.1: the requests it sends whole
// and is answered, and those it refuses with a line of its own before it sends anything.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fakedataapi.h"
#include "testing/logcapture.h"
#include "tests/tuning/livetuning/livetuning_testsupport.h"
#include "tuning/livetuning/parameterlirvakworker.h"

namespace {

using lirvaktest::FinishesWithin;

// The client's source: the lines between the page's `client=$(cat <<'EOF'` and `EOF`, without the
// code block's indent. Empty when the page does not hold it.
std::string ClientFromPage() {
    std::ifstream page(ZUB_LIVE_TUNING_PAGE);
    const std::string indent = "    ";
    std::string source;
    bool inside = false;
    for (std::string line; std::getline(page, line);) {
        if (line == indent + "client=$(cat <<'EOF'") {
            inside = true;
        } else if (inside && line == indent + "EOF") {
            return source;
        } else if (inside) {
            source += (line.compare(0, indent.size(), indent) == 0 ? line.substr(indent.size()) : line) + "\n";
        }
    }
    return std::string();
}

struct ClientRun {
    int status = -1;     // the exit status, -1 when it did not exit
    std::string output;  // standard output and error together, in their order
};

// Runs `python3 -c "$client" requests...` with `input` on its standard input (then its end), as
// the demo's output reaches it through a pipe, to its end.
ClientRun RunClient(const std::string& client, const std::vector<std::string>& requests, const std::string& input) {
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    std::vector<std::string> words = {ZUB_PYTHON, "-c", client};
    words.insert(words.end(), requests.begin(), requests.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    ClientRun run;
    int in[2];
    int out[2];
    if (pipe(in) != 0) return run;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return run;
    }
    // The input fits the pipe's buffer, so it is written before the client runs and no write
    // can meet a client that has ended.
    const bool written = write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(in[1]);
    const pid_t pid = written ? fork() : -1;
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(in[0]);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// A text of `bytes` bytes for command 5 that reads member `a` of the stand-in's module: its answer
// `a=1` comes only when the server has the text to its end.
std::string ReadOfA(size_t bytes) {
    const std::string head = "Default:mod:";
    const std::string tail = ",a";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// The start of a long output, for a failure's message.
std::string Head(const std::string& output) {
    const size_t shown = 400;
    return output.size() <= shown ? output : output.substr(0, shown) + "...\n";
}

struct ClientCase {
    const char* name;
    std::vector<std::string> requests;
    std::string output;  // what the client prints
    int status;
    bool sent;  // whether the server is asked anything
};

void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class LiveTuningDocsClient : public ::testing::TestWithParam<ClientCase> {};

const std::string kNotACommand = " is not a command number (0 to 65535), alone or with a text\n";

// The server keeps the data of a request of at most 65,534 bytes: with the 10-byte header and
// the text's NUL, a text of at most 65,523 bytes. The client refuses a longer one before it sends
// anything (the request in front of it too), and shows a long request that is no command cut.
INSTANTIATE_TEST_SUITE_P(
    Requests, LiveTuningDocsClient,
    ::testing::Values(
        ClientCase{"TextOfTheLargestRequestIsAnswered", {"5 " + ReadOfA(65523)}, "a=1\n", 0, true},
        ClientCase{"TextOneByteLongerIsRefusedBeforeAnythingIsSent",
                   {"5 Default:mod:a", "5 " + ReadOfA(65524)},
                   "client: request 2's text has 65524 bytes, more than the 65523 the server takes\n", 1, false},
        ClientCase{"ShortRequestThatIsNoCommandIsShownWhole",
                   {"5Default:mod:a"},
                   "client: request 1, '5Default:mod:a'," + kNotACommand, 1, false},
        ClientCase{"LongRequestThatIsNoCommandIsShownCut",
                   {"5 Default:mod:a", std::string(100000, 'w')},
                   "client: request 2, '" + std::string(40, 'w') + "'... (100000 characters)," + kNotACommand, 1,
                   false}),
    [](const ::testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

TEST_P(LiveTuningDocsClient, AnswersOrItsOwnLine) {
    const ClientCase& c = GetParam();
    const std::string client = ClientFromPage();
    ASSERT_FALSE(client.empty()) << ZUB_LIVE_TUNING_PAGE << " shows no client";
    zubtest::LogCapture log;
    lirvaktest::ScopedListenAddress address(INADDR_LOOPBACK);
    lirvaktest::FakeDataAPI data;
    ParameterLirvakWorker worker(&data);
    worker.Start();
    ASSERT_NE(worker.GetPort(), 0) << log.Dump();
    // The demo's line, as the client reads it from the demo's output.
    const std::string live = "live     tuning server of the set manager on 127.0.0.1 port " +
                             std::to_string(worker.GetPort()) + " (the first free port from 22105 to 22168)\n";

    const ClientRun run = RunClient(client, c.requests, live);
    EXPECT_TRUE(run.output == c.output) << "printed " << run.output.size() << " bytes:\n" << Head(run.output)
                                        << "instead of:\n" << c.output;
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(data.Calls("GetValue").empty(), !c.sent);
    FinishesWithin([&] { worker.Stop(); }, "Stop");
}

}  // namespace
