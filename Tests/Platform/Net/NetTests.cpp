// TCP over loopback: connecting, sending every byte, a peer that went away reported as an
// error (never a signal), refusals with the system's text, the address parser, and the route
// that keeps a process's sockets where its host wants them.
#include "Platform/Net/Net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(NetAddress, OnlyFourDottedNumbersParse)
{
    std::uint32_t address = 0;
    ASSERT_TRUE(Net::ParseIPv4("127.0.0.1", address));
    EXPECT_EQ(address, htonl(0x7F000001));
    ASSERT_TRUE(Net::ParseIPv4("255.255.255.255", address));
    EXPECT_EQ(address, 0xFFFFFFFFu);
    for (const char* bad : {"", "127.0.0", "127.0.0.1.5", "256.0.0.1", "1.2.3.-4", "localhost", "1.2.3.4 ",
                            " 1.2.3.4", "1..2.3", "0001.2.3.4", "1.2.3.4/8"})
        EXPECT_FALSE(Net::ParseIPv4(bad, address)) << bad;
}

std::string ReceiveAll(Net::TcpStream& stream, std::size_t count)
{
    std::string text;
    char buffer[4096];
    while (text.size() < count)
    {
        int got = stream.Receive(buffer, sizeof(buffer), 5000);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(NetStream, BytesArriveWholeAndInOrder)
{
    Net::TcpListener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
    ASSERT_GT(listener.GetPort(), 0);
    Net::TcpStream client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.GetPort(), error)) << error;
    Net::TcpStream server;
    ASSERT_TRUE(listener.Accept(server, 5000));

    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] { received = ReceiveAll(server, big.size()); });
    EXPECT_TRUE(client.SendAll(big.data(), big.size(), error)) << error;
    reader.join();
    EXPECT_TRUE(received == big);

    char byte;
    EXPECT_EQ(server.Receive(&byte, 1, 50), -1) << "nothing more within the time";
    client.Close();
    EXPECT_EQ(server.Receive(&byte, 1, 5000), 0) << "the peer closed";
}

TEST(NetStream, APeerThatWentAwayIsAnErrorNotASignal)
{
    Net::TcpListener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
    Net::TcpStream client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.GetPort(), error)) << error;
    {
        Net::TcpStream server;
        ASSERT_TRUE(listener.Accept(server, 5000));
    }
    std::string line(1024, 'x');
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i)
        failed = !client.SendAll(line.data(), line.size(), error);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(error.empty());
}

TEST(NetStream, RefusedAndInvalidConnectionsSayWhy)
{
    Net::TcpListener listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
    int port = listener.GetPort();
    listener.Close();
    Net::TcpStream client;
    EXPECT_FALSE(client.Connect("127.0.0.1", port, error));
    EXPECT_EQ(error, "Connection refused");
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.Connect("no.such.host", 80, error));
    EXPECT_EQ(error, "Invalid address no.such.host");
    EXPECT_FALSE(client.Connect("127.0.0.1", 70000, error));
    EXPECT_EQ(error, "Invalid port 70000");
    EXPECT_FALSE(client.SendAll("x", 1, error));
    EXPECT_EQ(error, "Not connected");
}

// Sends every connect to the port in ourRoutedPort and every listen to any free loopback port;
// refuses what names port 1.
int ourRoutedPort = 0;
std::vector<std::string> ourRouted;

bool RouteToLoopback(Net::RouteKind kind, std::string& address, int& port, std::string& error)
{
    ourRouted.push_back((kind == Net::RouteKind::Connect ? "connect " : "listen ") + address + ":" +
                        std::to_string(port));
    if (port == 1)
    {
        error = "Kept inside";
        return false;
    }
    address = "127.0.0.1";
    port = kind == Net::RouteKind::Connect ? ourRoutedPort : 0;
    return true;
}

// A route takes every valid connect and listen where it says, refuses what it refuses with its
// own reason, and never sees an address or port that is no address or port at all.
TEST(NetRoute, ConnectsAndListensGoWhereTheRouteSends)
{
    Net::TcpListener owned;
    std::string error;
    ASSERT_TRUE(owned.Listen("127.0.0.1", 0, error)) << error;
    ourRoutedPort = owned.GetPort();
    ourRouted.clear();
    Net::SetRoute(&RouteToLoopback);

    Net::TcpStream client;
    EXPECT_TRUE(client.Connect("192.0.2.7", 8080, error)) << error;
    Net::TcpStream accepted;
    EXPECT_TRUE(owned.Accept(accepted, 5000));
    Net::TcpListener listener;
    EXPECT_TRUE(listener.Listen("0.0.0.0", 80, error)) << error;
    EXPECT_NE(listener.GetPort(), 80);
    EXPECT_FALSE(client.Connect("127.0.0.1", 1, error));
    EXPECT_EQ(error, "Kept inside");
    EXPECT_FALSE(client.Connect("no.such.host", 80, error));
    EXPECT_EQ(error, "Invalid address no.such.host");
    EXPECT_FALSE(listener.Listen("127.0.0.1", -5, error));
    EXPECT_EQ(error, "Invalid port -5");

    Net::SetRoute(nullptr);
    EXPECT_EQ(ourRouted, (std::vector<std::string>{"connect 192.0.2.7:8080", "listen 0.0.0.0:80",
                                                   "connect 127.0.0.1:1"}));
}
} // namespace
