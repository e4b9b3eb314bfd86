/*
 * Pumps the client's responses on the calling thread, pausing 5 ms between rounds, and stops after
 * 1000 rounds regardless.
 */
#include "tests/support/LoopbackServer.h"

#include <chrono>

#include "engine/net/HttpClient.h"

void deliverAllAnswers() {
    auto* client = engine::HttpClient::getInstance();
    for (int i = 0; i < 1000 && client->pendingCount() > 0; ++i) {
        client->dispatchResponses();
        if (client->pendingCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
