// The HTTP client against a real server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/base/Ref.h"
#include "engine/net/HttpClient.h"

using namespace std::chrono_literals;
using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

namespace {

// Counts its destructions, to see when the client lets go of a target.
class CountingTarget : public engine::Ref {
public:
    // The counter is held by reference and must outlive the target, whose last release may happen
    // inside the client.
    explicit CountingTarget(int& destroyed) : destroyed_(destroyed) {}
    ~CountingTarget() override { ++destroyed_; }

private:
    int& destroyed_;
};

// Runs a server on its own thread with one route per situation under test. Handlers run on server
// threads while the test thread reads the results, so the counters and last-request strings are
// guarded by one mutex and handed out as copies.
class LoopbackServer {
public:
    LoopbackServer() {
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            lastBody_ = req.body;
            lastToken_ = req.get_header_value("X-Token");
            lastContentType_ = req.get_header_value("Content-Type");
            res.set_content("got " + std::to_string(req.body.size()) + " bytes", "text/plain");
        });
        server_.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted inside the handler, before the answer has gone out. A test that sees the
            // count change must still allow time for the answer to reach the client.
            ++served_;
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        // Answers only when the test lets it (or after 10 s), to hold a transfer in flight.
        server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // The count goes up before the wait, so waitForStalled() can tell that a transfer is
            // truly in flight. Waiting releases the mutex, which keeps the accessors and the other
            // handlers usable meanwhile.
            std::unique_lock<std::mutex> lock(mutex_);
            ++stalled_;
            stallChanged_.notify_all();
            stallChanged_.wait_for(lock, 10s, [this] { return unstalled_; });
            res.set_content("late", "text/plain");
        });
        // Answers after 1.5 s.
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(1500ms);
            res.set_content("slow", "text/plain");
        });
        // The system picks a free port, so no fixed number can collide. Binding here, before the
        // thread starts, means url() is right as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Bound already: connections wait in the backlog until listen_after_bind() serves them.
    }
    ~LoopbackServer() {
        {
            // Stalled handlers are let go before the server stops; otherwise the join could wait
            // until their 10 s run out. The lock ends with this block, because a woken handler
            // needs the mutex to finish.
            std::lock_guard<std::mutex> lock(mutex_);
            unstalled_ = true;
        }
        stallChanged_.notify_all();
        server_.stop();
        thread_.join();
    }

    // The path must bring its own leading slash, since it directly follows the port.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The count is a running total since the server started, not the number stalled now. Gives up
    // with false after 5 s, so a request that never arrives fails the test instead of hanging it.
    bool waitForStalled(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return stallChanged_.wait_for(lock, 5s, [&] { return stalled_ >= count; });
    }
    int served() {
        std::lock_guard<std::mutex> lock(mutex_);
        return served_;
    }
    std::string lastBody() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastBody_;
    }
    std::string lastToken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastToken_;
    }
    std::string lastContentType() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastContentType_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stallChanged_;
    bool unstalled_ = false;
    int stalled_ = 0;
    int served_ = 0;
    std::string lastBody_, lastToken_, lastContentType_;
};

// A port nobody listens on: bound by a plain socket, then closed again.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port field asks the system for any free port, which getsockname() then reads
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// What the callback saw, copied out so that a test can examine it after the response is gone. The
// thread id shows where the callback ran.
struct Delivery {
    int calls = 0;
    bool succeed = false;
    // Starts at -1 because 0 is a real result, the code of a transfer that got no HTTP answer.
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    std::thread::id thread;
};

// Builds a request whose callback fills in the given Delivery. The callback holds it by reference,
// so it must outlive any possible answer. The request belongs to the autorelease pool: send it
// before the next drain, after which only the client keeps it alive.
HttpRequest* makeRequest(const std::string& url, Delivery& into, engine::Ref* target = nullptr) {
    HttpRequest* request = HttpRequest::create();
    request->setUrl(url);
    request->setResponseCallback(target, [&into](HttpClient*, HttpResponse* response) {
        ++into.calls;
        into.succeed = response->isSucceed();
        into.code = response->getResponseCode();
        into.body = response->getResponseDataString();
        into.error = response->getErrorBuffer();
        into.tag = response->getHttpRequest()->getTag();
        into.thread = std::this_thread::get_id();
    });
    return request;
}

// Runs frames (dispatch, then drain the pool, as the frame loop does) until a callback came.
bool dispatchUntilDelivered(HttpClient& client, const Delivery& delivery,
                            std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls until the first callback or the deadline. A Delivery that already has a call returns
    // true at once without dispatching, so each expected answer needs its own Delivery.
    while (delivery.calls == 0 && std::chrono::steady_clock::now() < deadline) {
        client.dispatchResponses();
        engine::AutoreleasePool::current().drain();
        std::this_thread::sleep_for(5ms);
    }
    return delivery.calls > 0;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so requests still in the pool are released while the
    // client and server exist.
    void TearDown() override { engine::AutoreleasePool::current().drain(); }
    // Declared before the client so that it is destroyed after it: the client shuts down while its
    // peer is still there.
    LoopbackServer server;
    HttpClient client;
};

}  // namespace

TEST_F(HttpClientTest, PostBodyAndHeadersArriveIntact) {
    // The length is given explicitly because the text contains a zero byte; built from a plain C
    // string it would end after 17 bytes. The 0xff byte is there to show that the body isn't
    // treated as text.
    const std::string body("{\"a\":1,\"bytes\":\"\x01\x00\xff\"}", 22);
    Delivery delivery;
    HttpRequest* request = makeRequest(server.url("/echo"), delivery);
    request->setRequestType(HttpRequest::Type::POST);
    request->setHeaders({"Content-Type: application/json; charset=utf-8", "X-Token: abc 123"});
    request->setRequestData(body.data(), body.size());
    request->setTag("echo");
    client.send(request);

    // Once the callback has come, the server's handler has finished recording, so the values read
    // below belong to this request.
    ASSERT_TRUE(dispatchUntilDelivered(client, delivery));
    EXPECT_EQ(server.lastBody(), body);
    EXPECT_EQ(server.lastToken(), "abc 123");
    EXPECT_EQ(server.lastContentType(), "application/json; charset=utf-8");
    EXPECT_TRUE(delivery.succeed);
    EXPECT_EQ(delivery.code, 200);
    EXPECT_EQ(delivery.body, "got 22 bytes");
    EXPECT_EQ(delivery.tag, "echo");
    EXPECT_EQ(delivery.calls, 1);
}

TEST_F(HttpClientTest, PostWithoutABodySendsNothing) {
    Delivery delivery;
    HttpRequest* request = makeRequest(server.url("/echo"), delivery);
    request->setRequestType(HttpRequest::Type::POST);
    client.send(request);
    ASSERT_TRUE(dispatchUntilDelivered(client, delivery));
    EXPECT_TRUE(delivery.succeed);
    // With no request data set, the POST still goes out and succeeds, with an empty body.
    EXPECT_EQ(delivery.body, "got 0 bytes");
}

TEST_F(HttpClientTest, AnswerWaitsForTheFrameLoopAndArrivesOnTheMainThread) {
    Delivery delivery;
    client.send(makeRequest(server.url("/hello"), delivery));
    // The server has answered and the worker has had ample time; still nothing without a dispatch.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Waits on the server's counter and not through dispatchUntilDelivered(), which would deliver
    // the answer and defeat the test.
    while (server.served() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server.served(), 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(delivery.calls, 0);
    // A request counts as pending until its callback has run, even when its answer is already in.
    EXPECT_EQ(client.pendingCount(), 1u);

    ASSERT_TRUE(dispatchUntilDelivered(client, delivery));
    EXPECT_EQ(delivery.thread, std::this_thread::get_id());
    EXPECT_EQ(delivery.body, "hello");
    EXPECT_EQ(client.pendingCount(), 0u);
    // Delivered once only.
    client.dispatchResponses();
    EXPECT_EQ(delivery.calls, 1);
}

// One way for a request to fail. The address is a function because the server's port is known only
// once the fixture exists; lambdas without captures convert to this pointer type.
struct FailureCase {
    const char* name;
    std::string (*url)(const LoopbackServer&);
    long code;
    const char* errorMentions;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpFailureTest : public HttpClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpFailureTest, IsReportedAsFailureWithAnErrorBuffer) {
    const FailureCase& c = GetParam();
    // One second is far below the 10 s of the stalled route, so the time-out case ends well inside
    // the 8 s allowed for delivery.
    client.setTimeoutForConnect(1);
    client.setTimeoutForRead(1);
    Delivery delivery;
    client.send(makeRequest(c.url(server), delivery));
    ASSERT_TRUE(dispatchUntilDelivered(client, delivery, 8s));
    // An HTTP error status counts as failure although an answer came: the 404 case keeps its code,
    // while the others report 0.
    EXPECT_FALSE(delivery.succeed);
    EXPECT_EQ(delivery.code, c.code);
    EXPECT_NE(delivery.error.find(c.errorMentions), std::string::npos) << delivery.error;
}

// The last argument turns each case's name into the test's suffix. GoogleTest accepts only
// letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpFailureTest,
    ::testing::Values(
        FailureCase{
            "RefusedConnection",
            [](const LoopbackServer&) { return "http://127.0.0.1:" + std::to_string(closedPort()) + "/"; }, 0,
            "connect"},
        FailureCase{"TimeOut", [](const LoopbackServer& s) { return s.url("/stall"); }, 0, "timed out"},
        FailureCase{"ErrorStatus", [](const LoopbackServer& s) { return s.url("/missing"); }, 404, "404"},
        FailureCase{"UnsupportedScheme",
                    [](const LoopbackServer&) { return std::string("file:///etc/passwd"); }, 0,
                    "not supported"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// A request's own time-out outlasts the client's: a slow answer arrives for the request that waits for
// it, and the same request without one times out as before.
TEST_F(HttpClientTest, ARequestsOwnTimeOutReplacesTheClients) {
    client.setTimeoutForRead(1);
    Delivery patient, hasty;
    HttpRequest* waiting = makeRequest(server.url("/slow"), patient);
    // The answer takes 1.5 s, which is over the client's limit of 1 s but under this request's 4
    // s.
    waiting->setTimeout(4);
    client.send(waiting);
    ASSERT_TRUE(dispatchUntilDelivered(client, patient, 8s));
    EXPECT_TRUE(patient.succeed) << patient.error;
    EXPECT_EQ(patient.body, "slow");
    // Sent without its own limit, so the client's 1 s applies again; this also shows that the
    // earlier request's 4 s did not stick to the client.
    client.send(makeRequest(server.url("/slow"), hasty));
    ASSERT_TRUE(dispatchUntilDelivered(client, hasty, 8s));
    EXPECT_FALSE(hasty.succeed);
    EXPECT_NE(hasty.error.find("timed out"), std::string::npos) << hasty.error;
}

TEST_F(HttpClientTest, TargetStaysAliveUntilItsAnswerIsDelivered) {
    int destroyed = 0;
    // Creation gives the test one reference and setting the callback gives the request another, so
    // the release below leaves the target alive.
    auto* target = new CountingTarget(destroyed);
    // Stays at -1 until the callback runs, then holds the number of destructions seen from inside
    // it. It therefore serves both as the signal for the loop and as the proof that the target was
    // alive.
    int destroyedDuringCallback = -1;
    HttpRequest* request = HttpRequest::create();
    request->setUrl(server.url("/hello"));
    request->setResponseCallback(target,
                                 [&](HttpClient*, HttpResponse*) { destroyedDuringCallback = destroyed; });
    client.send(request);
    target->release();                           // only the request holds it now
    engine::AutoreleasePool::current().drain();  // and only the client holds the request

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (server.served() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(destroyed, 0);  // answered by the server, not delivered yet

    // The pool isn't drained in this loop, so the release checked afterwards has to come from the
    // dispatch itself.
    while (destroyedDuringCallback < 0 && std::chrono::steady_clock::now() < deadline) {
        client.dispatchResponses();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(destroyedDuringCallback, 0);
    EXPECT_EQ(destroyed, 1);  // released right after its delivery
}

TEST_F(HttpClientTest, ShutdownAbortsTransfersInFlightAndReleasesTargetsWithoutCallingBack) {
    int destroyed = 0;
    auto* target = new CountingTarget(destroyed);
    Delivery stalled, queued;
    // Both requests hold the same target, so a single destruction is seen only when the client has
    // let go of both.
    client.send(makeRequest(server.url("/stall"), stalled, target));
    client.send(makeRequest(server.url("/hello"), queued, target));
    target->release();
    engine::AutoreleasePool::current().drain();
    // Ensures that the transfer has reached the server; a shutdown before that would not test
    // cutting one short.
    ASSERT_TRUE(server.waitForStalled(1));

    const auto start = std::chrono::steady_clock::now();
    client.shutdown();
    // The route would hold the transfer for 10 s, so finishing within 3 s shows that shutdown()
    // doesn't wait for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // the stalled transfer was cut short
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(client.pendingCount(), 0u);
    // A dispatch after the shutdown must find nothing left over from the two dropped requests.
    client.dispatchResponses();
    EXPECT_EQ(stalled.calls, 0);
    EXPECT_EQ(queued.calls, 0);

    // Later requests are answered as failures instead of vanishing.
    Delivery late;
    client.send(makeRequest(server.url("/hello"), late));
    // One dispatch is enough, with no waiting, because the failure needs no network transfer. The
    // callback still comes through the usual path.
    client.dispatchResponses();
    EXPECT_EQ(late.calls, 1);
    EXPECT_FALSE(late.succeed);
    EXPECT_FALSE(late.error.empty());
}

TEST_F(HttpClientTest, CallbackMaySendTheNextRequest) {
    Delivery first, second;
    HttpRequest* request = HttpRequest::create();
    request->setUrl(server.url("/hello"));
    // The new request is sent while the client is in the middle of a dispatch, so sending must be
    // allowed from there. Both Delivery objects live in the test and outlast the callbacks.
    request->setResponseCallback(nullptr, [&](HttpClient* c, HttpResponse*) {
        ++first.calls;
        c->send(makeRequest(server.url("/hello"), second));
    });
    client.send(request);
    ASSERT_TRUE(dispatchUntilDelivered(client, first));
    ASSERT_TRUE(dispatchUntilDelivered(client, second));
    EXPECT_EQ(second.body, "hello");
}

// Through the Director's frame loop, as the game uses it.
#include "tests/support/Harness.h"

TEST(HttpInFrameLoop, AnswersArriveOnlyInsideMainLoop) {
    // Declared before the harness, so the harness is destroyed first, while the server still
    // answers.
    LoopbackServer server;
    testing_support::Harness harness;
    Delivery delivery;
    unsigned long long framesAtDelivery = 0;
    HttpRequest* request = makeRequest(server.url("/hello"), delivery);
    // Replaces the callback set by makeRequest(), because this test also needs the frame count at
    // the moment of delivery.
    request->setResponseCallback(nullptr, [&](HttpClient*, HttpResponse* response) {
        ++delivery.calls;
        delivery.body = response->getResponseDataString();
        framesAtDelivery = harness.director().getTotalFrames();
    });
    HttpClient::getInstance()->send(request);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (server.served() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(delivery.calls, 0);

    // The answer is already waiting in the client, so a single frame must deliver it without any
    // explicit dispatch by the test.
    harness.frames(1);
    EXPECT_EQ(delivery.calls, 1);
    EXPECT_EQ(framesAtDelivery, 0u);  // during the first frame, before it was counted
    EXPECT_EQ(delivery.body, "hello");
}

TEST(HttpInFrameLoop, DirectorEndStopsTheWorkerWithARequestInFlight) {
    LoopbackServer server;
    testing_support::Harness harness;
    int destroyed = 0;
    auto* target = new CountingTarget(destroyed);
    Delivery delivery;
    HttpClient::getInstance()->send(makeRequest(server.url("/stall"), delivery, target));
    target->release();
    // Lets the frame loop run with the request outstanding, so the director is ended from a
    // running state.
    harness.frames(1);
    ASSERT_TRUE(server.waitForStalled(1));

    const auto start = std::chrono::steady_clock::now();
    harness.director().end();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // Checked before another frame runs, so end() itself must have dropped the request and its
    // target.
    EXPECT_EQ(destroyed, 1);
    // Frames after the end must not deliver a late callback for the aborted request.
    harness.frames(2);
    EXPECT_EQ(delivery.calls, 0);
}
