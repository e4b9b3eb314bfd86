/*
 * Runs a PostgreSQL server for tests and hands out databases in it. start() builds a cluster in a
 * new directory under /tmp and launches it on a free loopback port, while attach() takes the port
 * and directory of a running one from a file made by writeTo(). shared() settles on one cluster
 * for the process, and TestDatabase creates a database there and drops it again, or just names a
 * file when PostgreSQL is not selected. The owned_ flag set by start() makes the destructor stop
 * the server and delete its directory; an attached cluster is left running.
 */
#include "tests/server/PgCluster.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace servicetest {

namespace fs = std::filesystem;

namespace {

// All three tools must be in the same directory, since one directory is used for every later
// command.
bool runnable(const fs::path& dir) {
    for (const char* tool : {"initdb", "pg_ctl", "postgres"})
        if (access((dir / tool).c_str(), X_OK) != 0) return false;
    return true;
}

// Binding to port 0 lets the kernel choose a free port, and getsockname tells which. The socket is
// closed so that the server can bind the port itself. Returns 0 on failure.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

// PostgreSQL refuses to run as root: then its tools run as the postgres user, from a directory
// that user may enter (the build tree may be closed to it).
std::string asServerUser() {
    return geteuid() == 0 ? "cd / && runuser -u postgres -- " : "";
}

// Throws with the log's text when the command exits with anything but 0; a log that cannot be read
// just leaves that text empty.
void run(const std::string& command, const std::string& what, const std::string& log) {
    if (std::system(command.c_str()) != 0) {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        throw std::runtime_error(what + " failed: " + text);
    }
}

}  // namespace

std::string PgCluster::binDir(std::string* why) {
    std::string found;
    if (const char* path = std::getenv("PATH")) {
        const std::string p = path;
        // The bound is <= so that an empty last piece ends the walk normally. For "/a:/b" from
        // goes 0, 3, 6 and the loop stops; min() turns a missing colon into the end of the text.
        for (size_t from = 0; found.empty() && from <= p.size();) {
            const size_t to = std::min(p.find(':', from), p.size());
            const fs::path dir = p.substr(from, to - from);
            if (!dir.empty() && runnable(dir)) found = dir.string();
            from = to + 1;
        }
    }
    // Debian keeps the server's tools out of PATH, one directory per major version: the newest.
    int newest = -1;
    std::string newestDir;
    // With an error code, a missing directory gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        // Compared as numbers, so 15 is newer than 9, which text order would reverse. A name
        // without leading digits counts as 0.
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > newest && runnable(entry.path() / "bin")) {
            newest = version;
            newestDir = (entry.path() / "bin").string();
        }
    }
    if (found.empty()) found = newestDir;
    if (found.empty()) {
        if (why) *why = "initdb, pg_ctl and postgres were not found (Debian package postgresql)";
    } else if (geteuid() == 0 && !getpwnam("postgres")) {
        if (why) *why = "as root the server must run as the postgres user, and there is none";
        found.clear();
    }
    return found;
}

std::unique_ptr<PgCluster> PgCluster::start() {
    std::string why;
    const std::string bin = binDir(&why);
    if (bin.empty()) throw std::runtime_error(why);
    // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char tmpl[] = "/tmp/kestrova-pg-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    std::unique_ptr<PgCluster> c(new PgCluster);
    // Both are set before anything else can throw, so that unwinding c removes the directory
    // again.
    c->dir_ = tmpl;
    c->owned_ = true;
    // mkdtemp makes the directory accessible to its owner alone, so the postgres user could not
    // work in it otherwise.
    if (geteuid() == 0) {
        const passwd* pw = getpwnam("postgres");
        if (!pw || chown(tmpl, pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("cannot give " + c->dir_ + " to postgres");
    }
    const std::string user = asServerUser();
    run(user + bin + "/initdb -D " + c->dir_ + "/data -U kestrova -A trust -E UTF8 --no-locale --no-sync >" +
            c->dir_ + "/initdb.log 2>&1",
        "initdb", c->dir_ + "/initdb.log");
    // A port found free may be taken before the server binds it: then try another.
    for (int attempt = 0;; ++attempt) {
        c->port_ = freePort();
        if (c->launch()) break;
        if (attempt == 2) {
            std::ifstream in(c->dir_ + "/server.log");
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            throw std::runtime_error("pg_ctl start failed: " + text);
        }
    }
    return c;
}

bool PgCluster::launch() {
    // The Unix socket goes into the cluster's own directory instead of the system's default place.
    // fsync is off because the data need not survive a crash.
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_ +
                                " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=400";
    // The single quotes pass the options to pg_ctl as one argument. -w returns only once the
    // server is ready or 60 s have passed, so callers can connect at once after true.
    const std::string command = asServerUser() + binDir() + "/pg_ctl -D " + dir_ + "/data -l " + dir_ +
                                "/server.log -w -t 60 -o '" + options + "' start >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The data directory and port_ are kept, so resume() brings back the same databases under the same
// URLs. Fast mode disconnects clients instead of waiting for them.
void PgCluster::pause() {
    const std::string command =
        asServerUser() + binDir() + "/pg_ctl -D " + dir_ + "/data -m fast -w -t 60 stop >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("pg_ctl stop failed");
}

// There is no retry on another port as in start(), because URLs already handed out contain this
// one.
void PgCluster::resume() {
    if (!launch()) throw std::runtime_error("pg_ctl start failed on port " + std::to_string(port_));
}

void PgCluster::stop(const std::string& dir) {
    std::string why;
    const std::string bin = binDir(&why);
    if (!bin.empty()) {
        const std::string command =
            asServerUser() + bin + "/pg_ctl -D " + dir + "/data -m fast -w -t 60 stop >/dev/null 2>&1";
        // The result is ignored because the directory is removed either way, and this runs from a
        // destructor, where throwing would end the program.
        [[maybe_unused]] const int rc = std::system(command.c_str());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

PgCluster::~PgCluster() {
    if (owned_) stop(dir_);
}

std::string PgCluster::url(const std::string& database) const {
    return "postgresql://kestrova@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::unique_ptr<PgCluster> PgCluster::attach(const std::string& file) {
    std::ifstream in(file);
    std::unique_ptr<PgCluster> c(new PgCluster);
    // A missing or malformed file gives nullptr, which shared() takes as a reason to start a
    // cluster of its own.
    if (!(in >> c->port_ >> c->dir_)) return nullptr;
    return c;
}

void PgCluster::writeTo(const std::string& file) const {
    std::ofstream out(file);
    out << port_ << "\n" << dir_ << "\n";
}

PgCluster* PgCluster::shared(std::string* why) {
    static std::mutex m;
    static std::unique_ptr<PgCluster> cluster;
    static std::string reason;
    std::lock_guard<std::mutex> lock(m);
    // A missing installation is remembered in reason and not searched for again. If start()
    // throws, both stay empty and the next call tries anew.
    if (!cluster && reason.empty()) {
        const char* file = std::getenv("KESTROVA_TEST_PG");
        if (file && *file) cluster = attach(file);
        if (!cluster && binDir(&reason).empty()) {
            // Not installed here: the caller skips, saying why.
        } else if (!cluster) {
            cluster = start();
        }
    }
    if (!cluster && why) *why = reason;
    return cluster.get();
}

std::string PgCluster::createDatabase() {
    static std::atomic<int> counter{0};
    // The pid separates test processes that share one server, the counter the calls within one
    // process: t4711_0, then t4711_1.
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    pgScalar(url("postgres"), "CREATE DATABASE " + name);
    return name;
}

void PgCluster::drop(const std::string& database) {
    // Sent through the postgres database, since a database cannot be dropped from a connection to
    // itself. FORCE ends sessions that are still open, which would otherwise make the drop fail.
    pgScalar(url("postgres"), "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

// Opens a connection for this one statement and returns the first column of the first row. No rows
// and an SQL NULL both give "". Errors are collected and thrown only after PQfinish, which is
// needed even after a failed connection.
std::string pgScalar(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    std::string error, value;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_TUPLES_OK && PQntuples(r) > 0)
            value = PQgetvalue(r, 0, 0);
        else if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    if (!error.empty()) throw std::runtime_error("postgresql: " + sql + ": " + error);
    return value;
}

bool onPostgres() {
#ifdef KESTROVA_TESTS_ONLY_ON_POSTGRES
    return true;  // a program of tests of what only PostgreSQL has
#endif
    const char* store = std::getenv("KESTROVA_TEST_STORE");
    const char* shared = std::getenv("KESTROVA_TEST_PG");
    // A non-empty KESTROVA_TEST_PG is enough by itself, whatever KESTROVA_TEST_STORE says.
    return (store && std::string(store) == "postgresql") || (shared && *shared);
}

TestDatabase::TestDatabase(const std::string& dir) {
    if (!onPostgres()) {
        // dir is used as a plain prefix, so it has to end with a slash. pgName_ stays empty, which
        // tells the destructor that there is nothing to drop.
        location_ = dir + "service.db";
        return;
    }
    std::string why;
    PgCluster* cluster = PgCluster::shared(&why);
    if (!cluster) throw std::runtime_error("no PostgreSQL: " + why);
    pgName_ = cluster->createDatabase();
    location_ = cluster->url(pgName_);
}

TestDatabase::~TestDatabase() {
    if (pgName_.empty()) return;
    // An exception must not leave a destructor, so a failed drop is swallowed.
    try {
        PgCluster::shared(nullptr)->drop(pgName_);
    } catch (const std::exception&) {
        // The whole server goes at the end of the run anyway.
    }
}

}  // namespace servicetest
