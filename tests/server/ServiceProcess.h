// The real kestrova-service binary as a child process on a free loopback port, with the shipped
// config: its ready line, its port, its stderr kept in a file, and SIGTERM with the exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/server/ServiceHarness.h"

namespace servicetest {

class ServiceProcess {
public:
    // stderrFile empty: stderr is the test's own.
    explicit ServiceProcess(const std::string& db, const std::vector<std::string>& extraArgs = {},
                            const std::string& stderrFile = "");
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int stop();
    bool running();  // not exited yet
    const std::string& readyLine() const { return readyLine_; }
    // The next line the service prints after the ready line ("" at its end).
    std::string nextLine();
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    Answer post(const std::string& method, const Json::Value& body);

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::string readyLine_;
    int port_ = 0;
    bool stopped_ = false;
};

}  // namespace servicetest
