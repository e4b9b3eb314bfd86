// A throwaway PostgreSQL server for the tests: initdb into a temp directory, pg_ctl on a free
// loopback port, stopped and removed at the end. As root, the server runs as the "postgres" user
// (it refuses root) and owns its directory.
//
// The service tests run against it when KESTROVA_TEST_STORE=postgresql or KESTROVA_TEST_PG=FILE.
// CTest starts one server for the whole run (pg_test_cluster start FILE) and names it in
// KESTROVA_TEST_PG; a test binary run on its own starts a private one. Each test gets a fresh
// database on it.
#pragma once

#include <memory>
#include <string>

namespace servicetest {

class PgCluster {
public:
    // Where initdb and pg_ctl are, or empty with the reason when they are not installed.
    static std::string binDir(std::string* why = nullptr);

    // Starts a new server in a fresh temp directory. Throws std::runtime_error when it cannot.
    static std::unique_ptr<PgCluster> start();
    // Stops the server in dir and removes dir.
    static void stop(const std::string& dir);
    ~PgCluster();  // stops the server it started

    const std::string& dir() const { return dir_; }
    int port() const { return port_; }
    // A URL to a database on this server.
    std::string url(const std::string& database) const;

    // The cluster the tests use in this process: CTest's shared one, or a private one started on
    // first use. Null with the reason when PostgreSQL is not installed.
    static PgCluster* shared(std::string* why);
    // Reads the file "pg_test_cluster start" wrote (a port and a directory).
    static std::unique_ptr<PgCluster> attach(const std::string& file);
    void writeTo(const std::string& file) const;
    void keepRunning() { owned_ = false; }  // outlives this object (CTest's fixture stops it)

    // Stops the server and starts it again on the same port and data (a restart or an outage).
    void pause();
    void resume();

    // Creates an empty database and returns its name; drop() removes it (closing its sessions).
    std::string createDatabase();
    void drop(const std::string& database);

private:
    PgCluster() = default;
    bool launch();  // pg_ctl start on port_
    std::string dir_;
    int port_ = 0;
    bool owned_ = false;  // started here: stopped by the destructor
};

// Runs one statement on its own connection; the first column of the first row ("" when none).
// Throws std::runtime_error on failure.
std::string pgScalar(const std::string& url, const std::string& sql);

// True when the service tests of this process run on PostgreSQL (see above).
bool onPostgres();

// The database a test service runs on: an SQLite file in dir, or a fresh PostgreSQL database
// (dropped at destruction) when the tests run on PostgreSQL.
class TestDatabase {
public:
    explicit TestDatabase(const std::string& dir);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    // The --db value: a path or a postgresql:// URL.
    const std::string& location() const { return location_; }

private:
    std::string location_;
    std::string pgName_;
};

}  // namespace servicetest
