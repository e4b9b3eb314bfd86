// The service's HTTP layer against hostile traffic, over real loopback sockets: idle and slow
// connections beside a real client, each limit refused early with its status, request-smuggling
// shapes, the connection cap, deadlines, SIGTERM with slow clients, and log lines of hostile paths.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/server/RawHttp.h"
#include "tests/server/ServiceProcess.h"

using namespace servicetest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Clock is steady_clock, so a change of the system's wall clock during a test cannot shift the
// time bounds checked with this.
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// How late a deadline may fire on a loaded sanitized build. A bound below is a deadline plus this: it
// fails a deadline that does not fire, never a slow machine. The latencies themselves are measured by
// the service's load scripts (bench/service), not here.
constexpr double kSlack = 2.0;

// Polls until `done` holds; false when `limit` passes first, so that a fault fails the test at once
// instead of hanging it to the suite's time limit.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = 10s) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The compact JSON text that the tests send as a GetVersionAndNotice body. The device name is the
// only part that varies, so the account behind a request follows from it.
std::string hello(const std::string& device) {
    return writeCompact(infoOf(device));
}

// The four deadlines are equal, so one time window fits whichever phase stalls:
// EachPhaseHasItsDeadline accepts a close between 0.3 s and 2 s after the send. drainTimeout keeps
// its default here, and the stop test sets its own.
service::HttpOptions shortDeadlines() {
    service::HttpOptions o;
    o.idleTimeout = 400ms;
    o.headerTimeout = 400ms;
    o.bodyTimeout = 400ms;
    o.writeTimeout = 400ms;
    return o;
}

// Connections that send a request header one byte at a time, never finishing it.
class Slowloris {
public:
    // Opens the connections on the calling thread before the sender starts. From then on only the
    // sender touches conns_, so the vector needs no lock. The lambda holds this, so the object has
    // to stay where it was built until the destructor has joined the thread.
    Slowloris(int port, int count, std::chrono::milliseconds gap) {
        for (int i = 0; i < count; ++i) conns_.emplace_back(port);
        thread_ = std::thread([this, gap] {
            const std::string header =
                "POST /TestService.svc/GetVersionAndNotice HTTP/1.1\r\nHost: x\r\nX-Slow: ";
            size_t at = 0;
            while (!done_) {
                // One byte goes to each connection per round. The fixed text is 69 bytes, so at a
                // 200 ms gap it takes about 14 s to send. After that the 'a' bytes only lengthen
                // the X-Slow value, and no line end ever completes the header. The result of send
                // is ignored, so a connection the server has closed does not hold up the others.
                for (RawConnection& c : conns_) c.send(std::string(1, at < header.size() ? header[at] : 'a'));
                ++at;
                std::this_thread::sleep_for(gap);
            }
        });
    }
    // done_ has to be set before the join, or the loop would not end. The wait is at most about
    // one round, including its gap. The sockets close after this body, when conns_ is destroyed
    // and the sender can no longer be using them.
    ~Slowloris() {
        done_ = true;
        thread_.join();
    }

private:
    std::vector<RawConnection> conns_;
    // Atomic because the destroying thread writes it while the sender reads it. It has its value
    // before the constructor body starts the thread.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

TEST(FrontDoor, IdleAndSlowConnectionsDoNotStarveARealClient) {
    service::HttpOptions o;
    o.threads = 4;           // far fewer workers than connections: none of them may be held by a socket
    o.maxPerAddress = 2000;  // every client here is on the loopback address
    TestService svc(testConfigJson(), o);
    std::vector<RawConnection> idle;
    for (int i = 0; i < 1000; ++i) {
        idle.emplace_back(svc.port);
        ASSERT_TRUE(idle.back().ok()) << i;
    }
    Slowloris slow(svc.port, 40, 200ms);
    std::this_thread::sleep_for(300ms);
    double worst = 0;
    for (int i = 0; i < 30; ++i) {
        const auto t = Clock::now();
        const Answer a = svc.postText("GetVersionAndNotice", hello("real-client"));
        worst = std::max(worst, secondsSince(t));
        ASSERT_EQ(a.status, 200) << i;
    }
    // A server whose workers a socket can hold keeps the client until the idle and header deadlines
    // (5 s) free one; an event-driven one answers at once.
    EXPECT_LT(worst, 5.0 - kSlack);
    EXPECT_GE(svc.http->openConnections(), 1040u);
}

TEST(FrontDoor, EachPhaseHasItsDeadline) {
    TestService svc(testConfigJson(), shortDeadlines());
    struct Case {
        const char* what;
        std::string sent;
        bool trickle;  // one more byte every 100 ms, which alone would never trip a per-read timeout
    } cases[] = {
        {"nothing sent", "", false},
        {"half a header", "POST /TestService.svc/GetGameMain HTTP/1.1\r\nHost:", false},
        {"header trickled byte by byte", "POST /TestService.svc/GetGameMain HTTP/1.1\r\n", true},
        {"body cut short",
         "POST /TestService.svc/GetGameMain HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"info\"", false},
        {"idle after an answer", postRequest("GetVersionAndNotice", hello("keeper")), false},
    };
    for (const Case& c : cases) {
        RawConnection conn(svc.port);
        const auto t = Clock::now();
        ASSERT_TRUE(conn.send(c.sent)) << c.what;
        std::string got;
        bool closed = false;
        if (c.trickle) {
            while (!closed && secondsSince(t) < 5) {
                closed = !conn.send("x-header: y\r\n");
                if (!closed) closed = conn.readUntilClosed(100ms, &got);
            }
        } else {
            closed = conn.readUntilClosed(5s, &got);
        }
        EXPECT_TRUE(closed) << c.what;
        EXPECT_GT(secondsSince(t), 0.3) << c.what;
        EXPECT_LT(secondsSince(t), 0.4 + kSlack) << c.what;
        if (c.what == std::string("idle after an answer")) {
            EXPECT_EQ(statusOf(got), 200);
        } else {
            EXPECT_EQ(got, "") << c.what << ": a stalled request gets no answer";
        }
    }
}

// Sends prefixes of requests that break a limit and keeps the connection open without sending
// more. A server that waited for the rest before judging would run into the 3 s read bound instead
// of answering.
TEST(FrontDoor, EachLimitIsRefusedWithItsStatusBeforeTheRestIsSent) {
    TestService svc;
    const int64_t rowsBefore = svc.rows();
    const std::string start = "POST /TestService.svc/GetGameMain HTTP/1.1\r\nHost: x\r\n";
    // start already carries Host, so the request has 66 fields. They are short, so it is the count
    // and not the header size that is refused.
    std::string manyFields;
    for (int i = 0; i < 65; ++i) manyFields += "X-F" + std::to_string(i) + ": v\r\n";
    // 9216 bytes in a field that gets no line end. The size has to be noticed while the line is
    // still arriving, not once it is complete.
    const std::string kib9(9 * 1024, 'a');
    // The body limit is 64 KiB, or 65536 bytes, so 65537 is the smallest length refused. Chunk
    // sizes are hexadecimal: 100000 is 1048576 bytes, over the limit by itself. Two chunks of 8000
    // are 32768 bytes each and reach exactly 65536, so only the one-byte chunk after them goes
    // over. That case fails if the limit is checked per chunk and not on the sum.
    struct Case {
        const char* what;
        std::string sent;  // a prefix: the rest the client would send never goes
        int status;
        const char* message;
    } cases[] = {
        {"Content-Length of 10^12", start + "Content-Length: 1000000000000\r\n\r\n", 413,
         "body larger than the limit"},
        {"Content-Length one over", start + "Content-Length: 65537\r\n\r\n{", 413,
         "body larger than the limit"},
        {"a chunk bigger than the limit", start + "Transfer-Encoding: chunked\r\n\r\n100000\r\nxxxx", 413,
         "body larger than the limit"},
        {"chunks adding up past the limit",
         start + "Transfer-Encoding: chunked\r\n\r\n8000\r\n" + std::string(0x8000, ' ') + "\r\n8000\r\n" +
             std::string(0x8000, ' ') + "\r\n1\r\n ",
         413, "body larger than the limit"},
        {"one field of 9 KiB", start + "X-Big: " + kib9, 431, "header larger than the limit"},
        {"65 fields", start + manyFields + "\r\n", 431, "too many header fields"},
    };
    for (const Case& c : cases) {
        RawConnection conn(svc.port);
        ASSERT_TRUE(conn.send(c.sent)) << c.what;
        std::string got;
        // The answer comes and the connection ends although the request is nowhere near complete.
        EXPECT_TRUE(conn.readUntilClosed(3s, &got)) << c.what;
        EXPECT_EQ(statusOf(got), c.status) << c.what << ": " << got;
        EXPECT_NE(bodyOf(got).find(c.message), std::string::npos) << c.what << ": " << got;
    }
    // The row count was taken before the first case, so it also shows that none of the refused
    // requests left anything in the store.
    EXPECT_EQ(svc.rows(), rowsBefore);
}

TEST(FrontDoor, ABodyExactlyAtTheLimitIsRead) {
    TestService svc;
    std::string body = hello("at-limit");
    // Brings the body to 65536 bytes, the largest size accepted. The subtraction is unsigned, so
    // it needs a hello() shorter than 64 KiB.
    body += std::string(64 * 1024 - body.size(), ' ');  // whitespace after the object is allowed JSON
    RawConnection conn(svc.port);
    ASSERT_TRUE(conn.send(postRequest("GetVersionAndNotice", body)));
    EXPECT_EQ(statusOf(conn.readAnswer()), 200);
    // The same body as chunks, and again one byte over.
    RawConnection chunked(svc.port);
    std::ostringstream req;
    // std::hex stays set on the stream, so both chunk sizes come out in hexadecimal, as chunked
    // coding requires. Each half is 32768 bytes and is written as 8000. The sum meets the limit
    // without passing it.
    req << "POST /TestService.svc/GetVersionAndNotice HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        << std::hex << body.size() / 2 << "\r\n"
        << body.substr(0, body.size() / 2) << "\r\n"
        << body.size() - body.size() / 2 << "\r\n"
        << body.substr(body.size() / 2) << "\r\n0\r\n\r\n";
    ASSERT_TRUE(chunked.send(req.str()));
    EXPECT_EQ(statusOf(chunked.readAnswer()), 200);
    RawConnection over(svc.port);
    // One more space makes 65537 bytes. The JSON is still valid, so the size alone decides the
    // refusal.
    ASSERT_TRUE(over.send(postRequest("GetVersionAndNotice", body + " ")));
    EXPECT_EQ(statusOf(over.readAnswer()), 413);
}

// Each case has a header whose body length two HTTP parsers could read differently. The required
// outcome is one 400 and a closed connection, because after such a header there is no agreed place
// where the next request starts.
TEST(FrontDoor, SmugglingShapesAreRefusedAndWhatFollowsIsNeverServed) {
    TestService svc;
    const int64_t rowsBefore = svc.rows();
    const std::string body = hello("smuggler");
    const std::string len = std::to_string(body.size());
    const std::string start = "POST /TestService.svc/GetVersionAndNotice HTTP/1.1\r\nHost: x\r\n";
    // A chunked body of no data: the zero-size last chunk and the blank line. For a parser that
    // goes by the chunked coding, the request ends here and GET /health starts with the next byte.
    const std::string chunkedBody = "0\r\n\r\n";
    // The bodies are well formed for the reading that the header suggests, so the header's shape
    // is the only thing wrong. Two equal Content-Lengths are refused just like two different ones:
    // agreement does not excuse the repeat.
    struct Case {
        const char* what;
        std::string header;
        std::string body;
    } cases[] = {
        {"two equal Content-Lengths", "Content-Length: " + len + "\r\nContent-Length: " + len + "\r\n", body},
        {"two different Content-Lengths", "Content-Length: " + len + "\r\nContent-Length: 3\r\n", body},
        {"a list in Content-Length", "Content-Length: " + len + ", " + len + "\r\n", body},
        {"Content-Length then chunked", "Content-Length: " + len + "\r\nTransfer-Encoding: chunked\r\n",
         chunkedBody},
        {"chunked then Content-Length", "Transfer-Encoding: chunked\r\nContent-Length: " + len + "\r\n",
         chunkedBody},
        {"chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunkedBody},
        {"a coding before chunked", "Transfer-Encoding: gzip, chunked\r\n", chunkedBody},
        {"an unknown coding", "Transfer-Encoding: xchunked\r\n", chunkedBody},
        {"a space before the colon", "Transfer-Encoding : chunked\r\n", chunkedBody},
        {"a folded Transfer-Encoding", "Transfer-Encoding:\r\n chunked\r\n", chunkedBody},
        {"a folded line elsewhere", "Content-Length: " + len + "\r\nX-Note: a\r\n\tb\r\n", body},
        {"a signed Content-Length", "Content-Length: +" + len + "\r\n", body},
        {"a bare LF", "Content-Length: " + len + "\n", body},
    };
    for (const Case& c : cases) {
        RawConnection conn(svc.port);
        // A second request rides behind; a server that read the first differently from a proxy in
        // front would answer it as the proxy's next client's.
        ASSERT_TRUE(
            conn.send(start + c.header + "\r\n" + c.body + "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        std::string got;
        EXPECT_TRUE(conn.readUntilClosed(3s, &got)) << c.what;
        EXPECT_EQ(statusOf(got), 400) << c.what << ": " << got;
        // This is the body that /health answers with, as the pipelining test below expects.
        // Finding it would mean that the bytes behind the refused request were read as a request
        // of their own.
        EXPECT_EQ(got.find("\"status\":\"ok\""), std::string::npos)
            << c.what << ": the request behind was served";
        // The search starts at 1 to step over the status line at the start of got, so a match can
        // only belong to a second answer.
        EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << c.what << ": more than one answer";
    }
    EXPECT_EQ(svc.rows(), rowsBefore);
}

TEST(FrontDoor, KeptAliveConnectionsAnswerPipelinedRequestsInOrderAndHonourExpect) {
    TestService svc;
    RawConnection conn(svc.port);
    // Three requests in a single send, so later ones can be waiting while the first is handled.
    // The last is refused with 404, and the connection must survive that, because the Expect
    // exchange below uses it again.
    ASSERT_TRUE(conn.send(postRequest("GetVersionAndNotice", hello("first")) +
                          "GET /health HTTP/1.1\r\n\r\n" + postRequest("NoSuchMethod", "{}")));
    // Declarators in one declaration are initialised from left to right, so a, b and c are the
    // answers in the order they arrive. If the server answered out of order, the bodies checked
    // below would not match.
    const std::string a = conn.readAnswer(), b = conn.readAnswer(), c = conn.readAnswer();
    EXPECT_EQ(statusOf(a), 200);
    EXPECT_NE(bodyOf(a).find("\"sys_account\""), std::string::npos);
    EXPECT_EQ(bodyOf(b), "{\"status\":\"ok\"}");
    EXPECT_EQ(statusOf(c), 404);
    EXPECT_EQ(bodyOf(c), "{\"Error\":{\"message\":\"unknown method\",\"status\":404}}");

    // A client that asks before sending its body is told to go on, then answered.
    const std::string body = hello("asker");
    ASSERT_TRUE(
        conn.send("POST /TestService.svc/GetVersionAndNotice HTTP/1.1\r\nExpect: 100-continue\r\n"
                  "Content-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n"));
    // The 100 is an interim answer. The body is held back until it has arrived, so a server that
    // waited silently for the body would fail here, and the final 200 follows as a separate
    // answer.
    EXPECT_EQ(statusOf(conn.readAnswer(2s)), 100);
    ASSERT_TRUE(conn.send(body));
    EXPECT_EQ(statusOf(conn.readAnswer()), 200);
}

TEST(FrontDoor, AnAnswerLargerThanTheSocketTakesIsWrittenWholeOrClosedAtTheWriteDeadline) {
    TestService svc(testConfigJson());
    const std::string big = [] {
        std::string s(16 << 20, 'k');
        for (size_t i = 0; i < s.size(); i += 4096) s[i] = static_cast<char>('a' + (i / 4096) % 26);
        return s;
    }();
    service::HttpService web(
        *svc.game,
        [&](const service::WebRequest&) {
            service::WebReply r;
            r.contentType = "text/plain";
            r.body = big;
            return r;
        },
        shortDeadlines());
    const int port = web.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { web.run(); });
    const std::string get = "GET /big HTTP/1.1\r\nHost: t\r\n\r\n";
    {
        // Far more than the socket buffers hold: the rest follows as the client reads.
        RawConnection reader(port);
        ASSERT_TRUE(reader.send(get));
        const std::string got = reader.readAnswer(10s);
        EXPECT_EQ(statusOf(got), 200);
        EXPECT_TRUE(bodyOf(got) == big) << bodyOf(got).size() << " bytes";
    }
    EXPECT_TRUE(eventually([&] { return web.openConnections() == 0; }))
        << "the reader's connection stays open";
    {
        RawConnection stuck(port);
        ASSERT_TRUE(stuck.send(get));
        EXPECT_TRUE(eventually([&] { return web.openConnections() > 0; }))
            << "the stuck client is never seen";
        const auto t = Clock::now();
        eventually([&] { return web.openConnections() == 0; }, 5s);
        EXPECT_EQ(web.openConnections(), 0u) << "a client that reads nothing is closed at the write deadline";
        EXPECT_LT(secondsSince(t), 0.4 + kSlack);
    }
    web.stop();
    serving.join();
}

TEST(FrontDoor, ConnectionsOverTheCapAreToldSoAndTheServiceCarriesOn) {
    service::HttpOptions o;
    o.maxConnections = 8;
    TestService svc(testConfigJson(), o);
    std::vector<RawConnection> held;
    for (int i = 0; i < 8; ++i) held.emplace_back(svc.port);
    ASSERT_TRUE(eventually([&] { return svc.http->openConnections() >= 8; })) << svc.http->openConnections();
    RawConnection extra(svc.port);
    ASSERT_TRUE(extra.send(postRequest("GetVersionAndNotice", hello("ninth"))));
    std::string got;
    EXPECT_TRUE(extra.readUntilClosed(3s, &got));
    EXPECT_EQ(statusOf(got), 503);
    EXPECT_EQ(bodyOf(got), "{\"Error\":{\"message\":\"too many connections\",\"status\":503}}");
    held.pop_back();
    ASSERT_TRUE(eventually([&] { return svc.http->openConnections() < 8; }))
        << "a closed connection is not let go";
    EXPECT_EQ(svc.postText("GetVersionAndNotice", hello("ninth")).status, 200);
}

TEST(FrontDoor, StopLetsARequestInFlightFinishWithinTheBoundAndNoLonger) {
    for (const int storeBusyMs : {300, 4000}) {  // inside and far past the 800 ms bound
        service::HttpOptions o = shortDeadlines();
        o.drainTimeout = 800ms;
        TestService svc(testConfigJson(), o);
        // The store is held, so the request below is in flight (queued for its commit) when stop() comes.
        std::atomic<bool> holding{false};
        std::thread busy([&] {
            svc.store->write([&](service::StoreTx&) {
                holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(storeBusyMs));
            });
        });
        if (!eventually([&] { return holding.load(); })) {
            busy.join();
            FAIL() << "the store was never held";
        }
        RawConnection inFlight(svc.port), idle(svc.port);
        ASSERT_TRUE(inFlight.send(postRequest("GetVersionAndNotice", hello("in-flight"))));
        std::this_thread::sleep_for(100ms);
        const auto t = Clock::now();
        svc.http->stop();
        EXPECT_TRUE(idle.readUntilClosed(500ms)) << "an idle connection is closed at once";
        eventually([&] { return svc.served.load(); }, 6s);
        const double took = secondsSince(t);
        const std::string got = inFlight.readAnswer(200ms);
        busy.join();
        EXPECT_TRUE(svc.served);
        if (storeBusyMs < 800) {
            EXPECT_EQ(statusOf(got), 200) << got;
            EXPECT_NE(got.find("Connection: close"), std::string::npos) << got;
        } else {
            // It waits for the bound, then gives up rather than waiting for the store.
            EXPECT_EQ(got, "") << "past the bound the answer is abandoned";
            EXPECT_GT(took, 0.7);
            EXPECT_LT(took, 0.8 + kSlack);
        }
        EXPECT_FALSE(RawConnection(svc.port).ok()) << "nothing is accepted after stop()";
    }
}

TEST(FrontDoor, LogTextEscapesEverythingThatCouldForgeOrColourALine) {
    // The NUL case gives its length, 8, because a std::string built from a plain literal would end
    // at the NUL. Escaping works on bytes: the two UTF-8 bytes c3 a9 become two escapes. Spaces
    // and printable ASCII pass unchanged, apart from the backslash.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"/TestService.svc/GetGameMain", "/TestService.svc/GetGameMain"},
        {"a\nrefused forged: 200 ok", "a\\x0arefused forged: 200 ok"},
        {"\r\t\x1b[31mred", "\\x0d\\x09\\x1b[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"back\\x0a slash", "back\\x5cx0a slash"},  // a literal "\x0a" stays tellable from an escape
        {"\x7f\xc3\xa9", "\\x7f\\xc3\\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(service::logText(c.in), c.out);
    // The second argument limits how much of the input is kept. 200 letters with a limit of 10
    // give those 10 and three dots, which show that the text was cut.
    EXPECT_EQ(service::logText(std::string(200, 'p'), 10), "pppppppppp...");
}

TEST(FrontDoorBinary, LogLinesOfHostilePathsAreEscaped) {
    ScratchDir dir;
    const std::string log = dir.path() + "err.log";
    {
        ServiceProcess p(dir.path() + "s.db", {}, log);
        ASSERT_GT(p.port(), 0);
        // The first and third use percent escapes, which must appear in the log undecoded, so %0A
        // stays three characters. The second has raw bytes above 0x7f and a literal backslash. The
        // third lies outside /TestService.svc/ and gets a different refusal text.
        const std::string paths[] = {
            "/TestService.svc/Get%0Arefused%20GetGameMain:%20200%20ok",
            "/TestService.svc/\x80\xff\\x0a",
            "/%0D%0A%1B[2J",
        };
        for (const std::string& path : paths) {
            RawConnection conn(p.port());
            ASSERT_TRUE(conn.send("POST " + path + " HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"));
            EXPECT_EQ(statusOf(conn.readAnswer()), 404) << path;
        }
        // A raw control byte in the request line never reaches a handler.
        RawConnection raw(p.port());
        ASSERT_TRUE(raw.send("POST /TestService.svc/Get\x1bGameMain HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(statusOf(raw.readAnswer()), 400);
        // The process is stopped before the log is opened, so the lines read below are complete.
        ASSERT_EQ(p.stop(), 0);
    }
    std::ifstream in(log);
    std::vector<std::string> refusals;
    for (std::string line; std::getline(in, line);) {
        for (char c : line) {
            // char may be signed, and a byte such as 0x80 would then be negative. The cast makes
            // the range check work on values from 0 to 255.
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 && u < 0x7f) << "raw byte " << int(u) << " in: " << line;
        }
        if (line.rfind("refused ", 0) == 0) refusals.push_back(line);
    }
    // Three paths and the malformed request line. The first path contains an encoded line break
    // followed by "refused", so decoding it into the log would start a fifth line that the loop
    // above would have collected.
    ASSERT_EQ(refusals.size(), 4u);
    EXPECT_EQ(refusals[0],
              "refused /TestService.svc/Get%0Arefused%20GetGameMain:%20200%20ok: 404 unknown method");
    EXPECT_EQ(refusals[1], "refused /TestService.svc/\\x80\\xff\\x5cx0a: 404 unknown method");
    EXPECT_EQ(refusals[2], "refused /%0D%0A%1B[2J: 404 no such method");
    // No path is printed here: the request line was rejected as malformed.
    EXPECT_EQ(refusals[3], "refused request: 400 malformed request");
}

TEST(FrontDoorBinary, SigtermWithSlowAndIdleClientsExitsWithinTheBound) {
    ScratchDir dir;
    ServiceProcess p(dir.path() + "s.db");
    ASSERT_GT(p.port(), 0);
    std::vector<RawConnection> idle;
    for (int i = 0; i < 200; ++i) idle.emplace_back(p.port());
    Slowloris slow(p.port(), 40, 100ms);
    // A kept-alive client that has had its answer, and one mid-way through its body.
    RawConnection kept(p.port());
    ASSERT_TRUE(kept.send(postRequest("GetVersionAndNotice", hello("kept"))));
    ASSERT_EQ(statusOf(kept.readAnswer()), 200);
    RawConnection halfway(p.port());
    ASSERT_TRUE(halfway.send("POST /TestService.svc/GetGameMain HTTP/1.1\r\nContent-Length: 100\r\n\r\n{"));
    std::this_thread::sleep_for(300ms);
    const auto t = Clock::now();
    EXPECT_EQ(p.stop(), 0);
    // Nothing is in flight, so nothing holds it to the 5 s drain bound.
    EXPECT_LT(secondsSince(t), 5.0 - kSlack);
    EXPECT_TRUE(kept.readUntilClosed(1s));
}
