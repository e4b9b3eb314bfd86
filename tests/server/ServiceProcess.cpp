/*
 * Starts the service binary as a child process, reads the first line it prints through a pipe to
 * learn which port it got, and then sends it HTTP requests on loopback. The pipe stays open after
 * construction, so later output lines are read in order from the same stream. stopped_ marks a
 * child already waited for; running() and the destructor check it before they touch the pid again.
 */
#include "tests/server/ServiceProcess.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace servicetest {

ServiceProcess::ServiceProcess(const std::string& db, const std::vector<std::string>& extraArgs,
                               const std::string& stderrFile) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args = {
        KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db", db, "--config", KESTROVA_DEFAULT_CONFIG};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = fork();
    if (pid_ == 0) {
        // The child's stdout becomes the pipe's write end. dup2 makes a second descriptor for it,
        // so both originals can be closed.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (!stderrFile.empty()) {
            const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers and stdio
        // flushes that fork copied from the test process.
        _exit(127);
    }
    // While the parent held a write end, reading would block instead of reaching end of file after
    // the child's death.
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
    char line[256] = {};
    if (out_ && std::fgets(line, sizeof line, out_)) readyLine_ = line;
    const size_t colon = readyLine_.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(readyLine_.c_str() + colon + 1);
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0 && !stopped_) stop();
    if (out_) std::fclose(out_);
}

int ServiceProcess::stop() {
    stopped_ = true;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServiceProcess::nextLine() {
    char line[256] = {};
    if (!out_ || !std::fgets(line, sizeof line, out_)) return std::string();
    return line;
}

bool ServiceProcess::running() {
    if (stopped_ || pid_ <= 0) return false;
    int status = 0;
    // WNOHANG returns 0 at once while the child runs. Getting the pid back means the child has
    // been reaped and its pid may be reused, so stop() must not signal it later.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        stopped_ = true;
        return false;
    }
    return true;
}

Answer ServiceProcess::post(const std::string& method, const Json::Value& body) {
    httplib::Client cli("127.0.0.1", port_);
    auto res = cli.Post(("/TestService.svc/" + method).c_str(), writeCompact(body), "application/json");
    Answer a;
    // A request that got no response keeps status 0, which no HTTP answer has.
    if (!res) return a;
    a.status = res->status;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    r->parse(res->body.data(), res->body.data() + res->body.size(), &a.json, &errors);
    return a;
}

}  // namespace servicetest
