// The real kestrova-service binary: its ready line, clean stop on SIGTERM, and data kept across
// a restart on the same database file.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace servicetest;

namespace {

class ServiceProcess {
public:
    ServiceProcess(const std::string& db) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl(KESTROVA_SERVICE_BINARY, KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db", db.c_str(),
                  "--config", KESTROVA_DEFAULT_CONFIG, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
        char line[256] = {};
        if (out_ && std::fgets(line, sizeof line, out_)) readyLine_ = line;
        const size_t colon = readyLine_.rfind(':');
        if (colon != std::string::npos) port_ = std::atoi(readyLine_.c_str() + colon + 1);
    }
    ~ServiceProcess() {
        if (pid_ > 0 && !stopped_) stop();
        if (out_) std::fclose(out_);
    }
    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int stop() {
        stopped_ = true;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& readyLine() const { return readyLine_; }
    Answer post(const std::string& method, const Json::Value& body) {
        httplib::Client cli("127.0.0.1", port_);
        auto res = cli.Post(("/TestService.svc/" + method).c_str(), writeCompact(body), "application/json");
        Answer a;
        if (!res) return a;
        a.status = res->status;
        Json::CharReaderBuilder b;
        std::string errors;
        std::unique_ptr<Json::CharReader> r(b.newCharReader());
        r->parse(res->body.data(), res->body.data() + res->body.size(), &a.json, &errors);
        return a;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::string readyLine_;
    int port_ = 0;
    bool stopped_ = false;
};

Json::Value poolInit(const std::string& device) {
    Json::Value b = infoOf(device);
    b["common"]["odds_id"] = "";
    b["common"]["notice_id"] = "";
    return b;
}

}  // namespace

TEST(Binary, PrintsItsAddressWhenReadyAndStopsCleanlyOnSigterm) {
    ScratchDir dir;
    ServiceProcess p(dir.path() + "s.db");
    EXPECT_EQ(p.readyLine().rfind("listening on 127.0.0.1:", 0), 0u) << p.readyLine();
    EXPECT_EQ(p.post("GetVersionAndNotice", infoOf("bin")).status, 200);
    EXPECT_EQ(p.stop(), 0);
}

TEST(Binary, DataSurvivesARestart) {
    ScratchDir dir;
    const std::string db = dir.path() + "s.db";
    std::string account;
    int tickets = 0;
    {
        ServiceProcess p(db);
        const Answer first = p.post("GetVersionAndNotice", infoOf("keeper"));
        ASSERT_EQ(first.status, 200);
        account = first.json["Body"]["user"]["sys_account"].asString();
        Json::Value buy = infoOf("keeper");
        buy["id"] = "601";
        buy["kind"] = "3";
        buy["match_id"] = "0";
        buy["money"] = "1";
        const Answer bought = p.post("SandboxCharge", buy);
        ASSERT_EQ(bought.status, 200);
        tickets = bought.json["Body"]["ticket"].asInt();
        ASSERT_GT(tickets, 0);
        ASSERT_EQ(p.stop(), 0);
    }
    ServiceProcess again(db);
    const Answer init = again.post("LotteryPoolInit", poolInit("keeper"));
    ASSERT_EQ(init.status, 200);
    EXPECT_EQ(init.json["Body"]["ticket"].asInt(), tickets);
    const Answer hello = again.post("GetVersionAndNotice", infoOf("keeper"));
    EXPECT_EQ(hello.json["Body"]["user"]["sys_account"].asString(), account);
    EXPECT_FALSE(hello.json["Body"].isMember("coin"));  // the grant was paid before the restart
    EXPECT_EQ(again.post("RechargeRecord", infoOf("keeper")).json["Body"]["record_list"].size(), 1u);
    // The key bound before the restart is still the only one accepted.
    EXPECT_EQ(again.post("GetVersionAndNotice", infoOf("keeper", "another-key-000000000")).status, 403);
}
