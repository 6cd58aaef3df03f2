// The HTTP client against a loopback HTTP server: GET and POST requests, their headers and
// bodies, the status of the end of a request, and requests refused while one runs; requests
// answered in the process by an exchange, and no wait for a request that has ended.
#include "Core/Foundation/GCPtr.h"
#include "Core/Networking/SnaffleClient.h"

#include "LoopbackPeer.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
using Testing::PumpUntil;

// Answers one request per connection with the status and body given, keeping the request.
class LoopbackHttpServer
{
public:
    // Listens on port 0, so the system picks a free port and tests never compete for one.
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns.
    LoopbackHttpServer(int status, std::string body) : myStatus(status), myBody(std::move(body))
    {
        std::string error;
        EXPECT_TRUE(myListener.Listen("127.0.0.1", 0, error)) << error;
        myThread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer()
    {
        // Each loop in Serve checks this flag, so the join ends soon even if no client ever
        // connected. The join must come before the members go, because the thread uses them.
        myStop = true;
        myThread.join();
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(myListener.GetPort()); }
    // Waits until the server thread has stored the whole request. The thread sets myDone after its
    // last write to myRequest, so the string needs no lock here.
    std::string Request()
    {
        PumpUntil(nullptr, [&] { return myDone.load(); });
        return myRequest;
    }
    // While true, the reply is kept back after the request has been recorded, which keeps the
    // client busy. Set it before the client sends.
    std::atomic<bool> myHold{false};

private:
    void Serve()
    {
        Net::TcpStream stream;
        // The short time-out lets the loop notice myStop while no client comes.
        while (!myStop && !myListener.Accept(stream, 10))
        {
        }
        if (myStop)
            return;
        std::string request;
        std::size_t headerEnd = std::string::npos;
        std::size_t length = 0;
        while (!myStop)
        {
            char buffer[4096];
            int got = stream.Receive(buffer, sizeof(buffer), 10);
            if (got == 0)
                break;
            if (got > 0)
                request.append(buffer, static_cast<std::size_t>(got));
            // Searches all the text so far, so a blank line split between two reads is still
            // found. Once it is found the search is skipped, and the length is read only once.
            if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos)
            {
                // A match behind the headers belongs to the body and is ignored. The 16 is the
                // length of "Content-Length: "; without that field the length stays 0, as for a
                // GET.
                std::size_t field = request.find("Content-Length: ");
                if (field != std::string::npos && field < headerEnd)
                    length = std::stoul(request.substr(field + 16));
            }
            // The 4 counts the blank line's bytes: with headerEnd at 50 and a length of 10, the
            // request is whole at 64 bytes.
            if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + length)
                break;
        }
        myRequest = request;
        myDone = true;
        while (myHold && !myStop)
            Threads::Sleep(1);
        std::string reply = "HTTP/1.1 " + std::to_string(myStatus) +
                            " Whatever\r\nContent-Length: " + std::to_string(myBody.size()) +
                            "\r\nConnection: close\r\n\r\n" + myBody;
        std::string error;
        stream.SendAll(reply.data(), reply.size(), error);
    }

    int myStatus;
    std::string myBody;
    Net::TcpListener myListener;
    std::thread myThread;
    std::atomic<bool> myStop{false};
    std::atomic<bool> myDone{false};
    std::string myRequest;
};

// Collects the body in pieces without blocking until the client is no longer busy.
std::string TakeAll(SnaffleClient& client)
{
    std::string body;
    PumpUntil([&] { body += client.TakeResponse(0); }, [&] { return !client.IsBusy(); });
    // Bytes can arrive between the last take in the loop and the check of IsBusy, so what is left
    // is fetched once more.
    body += client.TakeResponse(0);
    return body;
}

TEST(HttpClientTest, GetsABodyWithoutCachingAndPathsStartWithASlash)
{
    Testing::ScopedStore store;
    // The explicit length keeps the zero byte and what follows it: 4 + 1 + 5 = 10 bytes.
    LoopbackHttpServer server(200, std::string("body\0bytes", 10));
    GCPtr<SnaffleClient> client(new SnaffleClient(server.Server()));
    ASSERT_TRUE(client->RequestGet("some/page?x=1"));
    EXPECT_EQ(TakeAll(*client), std::string("body\0bytes", 10));
    EXPECT_EQ(client->GetError(), 0);
    std::string request = server.Request();
    // Searching backwards from position 0 can match only at the start, so 0 means "begins with".
    EXPECT_EQ(request.rfind("GET /some/page?x=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos);
    EXPECT_NE(request.find("User-Agent: wendax\r\n"), std::string::npos);
    EXPECT_EQ(request.find("zol"), std::string::npos) << "credentials go only to a server that asks";
}

TEST(HttpClientTest, PostsTheBodyAsGivenAndRefusesASecondRequestMeanwhile)
{
    Testing::ScopedStore store;
    LoopbackHttpServer server(200, "stored");
    // Set before the client exists, so the reply cannot end the first request before the second is
    // tried.
    server.myHold = true;
    GCPtr<SnaffleClient> client(new SnaffleClient(server.Server()));
    std::string body = "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--xyz--\r\n";
    ASSERT_TRUE(client->RequestSend("/upload", "xyz", body.data(), static_cast<unsigned>(body.size())));
    // Returns once the server holds the whole POST, so the first request is surely still running
    // at the next line.
    std::string request = server.Request();
    EXPECT_FALSE(client->RequestGet("/other")) << "one request at a time";
    // Must come before TakeAll, which would otherwise wait for a reply that is held back.
    server.myHold = false;
    EXPECT_EQ(TakeAll(*client), "stored");
    EXPECT_EQ(request.rfind("POST /upload HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Type: multipart/form-data; boundary=xyz\r\n"), std::string::npos);
    EXPECT_NE(request.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - body.size()), body);
}

TEST(HttpClientTest, StatusesEndTheRequestWithTheirError)
{
    Testing::ScopedStore store;
    struct Case
    {
        int myStatus;
        int myError;
    };
    // A 404 becomes the negative error -404 while a 500 leaves 0, and the page's body is delivered
    // in both cases. Each case needs its own server, since one answers a single connection.
    for (const Case& test : {Case{404, -404}, Case{500, 0}})
    {
        LoopbackHttpServer server(test.myStatus, "page");
        GCPtr<SnaffleClient> client(new SnaffleClient(server.Server()));
        ASSERT_TRUE(client->RequestGet("/"));
        EXPECT_EQ(TakeAll(*client), "page") << test.myStatus;
        EXPECT_EQ(client->GetError(), test.myError) << test.myStatus;
    }
}

TEST(HttpClientTest, RefusesServerNamesAndPathsThatWouldChangeTheRequest)
{
    Testing::ScopedStore store;
    Testing::TraceRecorder traces;
    for (const char* server : {"evil.example/x", "host:99999", "a b", ""})
        EXPECT_THROW(SnaffleClient client(server), InstallLib::Error::Wobbly) << server;
    LoopbackHttpServer server(200, "");
    GCPtr<SnaffleClient> client(new SnaffleClient(server.Server()));
    // The line break in the path would begin a header of its own. The throw must leave the client
    // idle, as the next two checks show.
    EXPECT_THROW(client->RequestGet("/a\r\nX-Injected: 1"), InstallLib::Error::Wobbly);
    EXPECT_FALSE(client->IsBusy());
    EXPECT_EQ(client->TakeResponse(0), "") << "returns at once";
}

TEST(HttpClientTest, AServerThatIsNotThereEndsTheRequest)
{
    Testing::ScopedStore store;
    Testing::TraceRecorder traces;
    std::string address;
    {
        // Takes a real port and gives it up at the end of the block, so nothing of this test
        // listens at the address any more.
        LoopbackHttpServer gone(200, "");
        address = gone.Server();
    }
    GCPtr<SnaffleClient> client(new SnaffleClient(address));
    // The request is still accepted; the failure shows only at its end, through GetError.
    ASSERT_TRUE(client->RequestGet("/"));
    EXPECT_EQ(TakeAll(*client), "");
    EXPECT_EQ(client->GetError(), SnaffleClient::kTransportError);
    EXPECT_TRUE(traces.Has("Reading data from server failed"));
}

// Answers in place of the network: status 201 and the request's method and address as the body.
std::atomic<int> ourExchanges{0};

bool AnswerInside(const Http::Request& request, const Http::BodySink& sink, long& status, std::string&)
{
    ourExchanges++;
    std::string body = request.myMethod + " " + request.myUrl;
    sink(body.data(), body.size());
    status = 201;
    return true;
}

// With an exchange set, a request reaches no server, not even one that is there; once the
// request has ended, a wait for more of its body ends at once, however long it was to be.
TEST(HttpClientTest, AnExchangeAnswersInPlaceOfTheNetworkAndAnEndedRequestIsNotWaitedFor)
{
    Testing::ScopedStore store;
    LoopbackHttpServer server(200, "from the network");
    // The exchange is set for the whole process, so it is taken out again below, or later tests
    // would not reach their servers.
    Http::SetExchange(&AnswerInside);
    GCPtr<SnaffleClient> client(new SnaffleClient(server.Server()));
    // A wait of this size would hang the test if it were honoured.
    EXPECT_EQ(client->TakeResponse(1e9), "") << "no request has been made";
    ASSERT_TRUE(client->RequestGet("page"));
    EXPECT_EQ(TakeAll(*client), "GET http://" + server.Server() + "/page");
    EXPECT_EQ(client->TakeResponse(1e9), "") << "the request has ended";
    Http::SetExchange(nullptr);
    // Only the one RequestGet reached the exchange; the calls of TakeResponse added none.
    EXPECT_EQ(ourExchanges, 1);
}
} // namespace
