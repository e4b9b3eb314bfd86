// pg_test_cluster start FILE | stop FILE: CTest's fixture around the PostgreSQL runs of the
// service tests. "start" starts a server and writes where it is to FILE; without PostgreSQL
// installed it says so and writes nothing (the tests then skip, giving the same reason).
#include <cstdio>
#include <cstring>
#include <exception>

#include "tests/server/PgCluster.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
        std::fprintf(stderr, "usage: pg_test_cluster start|stop FILE\n");
        return 2;
    }
    const std::string file = argv[2];
    try {
        if (std::strcmp(argv[1], "stop") == 0) {
            if (auto cluster = servicetest::PgCluster::attach(file))
                servicetest::PgCluster::stop(cluster->dir());
            std::remove(file.c_str());
            return 0;
        }
        std::remove(file.c_str());
        std::string why;
        if (servicetest::PgCluster::binDir(&why).empty()) {
            std::printf("PostgreSQL tests will be skipped: %s\n", why.c_str());
            return 0;
        }
        auto cluster = servicetest::PgCluster::start();
        cluster->writeTo(file);
        cluster->keepRunning();
        std::printf("PostgreSQL for the tests on port %d in %s\n", cluster->port(), cluster->dir().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pg_test_cluster: %s\n", e.what());
        return 1;
    }
}
