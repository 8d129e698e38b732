// The game's own program joins a dedicated server from behind a router that
// rewrites its port, as a home router's address translation does: a relay on
// 127.0.0.1 gives every client address an outward socket of its own, so the
// server sees the relay's port, never the client's. The client enters the
// game and plays, and at no moment, joining or playing, does it send more
// than 200 datagrams in a second.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../net/nettest.h"
#include "support/testfs.h"

namespace {

using Clock = std::chrono::steady_clock;

int BoundUdp(uint16_t* port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || getsockname(fd, (sockaddr*)&a, &n) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// The router: datagrams to its port go to the server from the outward socket
// of their sender; the server's answers go back to that sender from the
// router's port. Every datagram a client sends is noted with its time.
class PortRelay
{
  public:
    ~PortRelay()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& o : outward_)
            close(o.second);
        if (listen_ >= 0) close(listen_);
    }
    bool Start(uint16_t serverPort)
    {
        server_ = serverPort;
        listen_ = BoundUdp(&port_);
        if (listen_ < 0) return false;
        start_ = Clock::now();
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    uint16_t Port() const { return port_; }
    // Milliseconds since the start of every datagram from a client.
    std::vector<int64_t> ClientTimes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }
    // The client addresses (address and port) the relay has seen.
    size_t Clients()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return outward_.size();
    }

  private:
    void Run()
    {
        std::vector<uint8_t> buffer(70000);
        while (!stop_) {
            std::vector<pollfd> fds { { listen_, POLLIN, 0 } };
            std::vector<std::pair<uint32_t, uint16_t>> owners { { 0, 0 } };
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto& o : outward_) {
                    fds.push_back({ o.second, POLLIN, 0 });
                    owners.push_back(o.first);
                }
            }
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 0; i < fds.size(); i++) {
                if (!(fds[i].revents & POLLIN)) continue;
                sockaddr_in from {};
                socklen_t fromLength = sizeof from;
                const ssize_t n
                    = recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT, (sockaddr*)&from, &fromLength);
                if (n < 0) continue;
                sockaddr_in to {};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (i == 0) {
                    const std::pair<uint32_t, uint16_t> key { ntohl(from.sin_addr.s_addr), ntohs(from.sin_port) };
                    int out = -1;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        times_.push_back(
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
                        auto found = outward_.find(key);
                        if (found == outward_.end()) {
                            uint16_t unused = 0;
                            out = BoundUdp(&unused);
                            if (out >= 0) outward_[key] = out;
                        } else {
                            out = found->second;
                        }
                    }
                    to.sin_port = htons(server_);
                    if (out >= 0) sendto(out, buffer.data(), (size_t)n, 0, (sockaddr*)&to, sizeof to);
                } else {
                    to.sin_addr.s_addr = htonl(owners[i].first);
                    to.sin_port = htons(owners[i].second);
                    sendto(listen_, buffer.data(), (size_t)n, 0, (sockaddr*)&to, sizeof to);
                }
            }
        }
    }

    int listen_ = -1;
    uint16_t port_ = 0, server_ = 0;
    Clock::time_point start_;
    std::atomic<bool> stop_ { false };
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::pair<uint32_t, uint16_t>, int> outward_;
    std::vector<int64_t> times_;
};

// The most datagrams of any one-second window.
size_t BusiestSecond(std::vector<int64_t> times)
{
    std::sort(times.begin(), times.end());
    size_t most = 0;
    for (size_t first = 0, last = 0; last < times.size(); last++) {
        while (times[last] - times[first] >= 1000)
            first++;
        most = std::max(most, last - first + 1);
    }
    return most;
}

TEST(PortRelay, AGameBehindAPortRewritingRouterEntersAndPlaysWithoutFlooding)
{
    const std::string build = nettest::BuildDir();
    const std::string serverDir = nettest::GameFolder("relayserver", "mp_tdm.bms");
    const std::string clientDir = nettest::GameFolder("relayclient", "mp_tdm.bms");
    ASSERT_FALSE(serverDir.empty());
    ASSERT_FALSE(clientDir.empty());
    const int port = test_FreeUdpPort();
    ASSERT_GT(port, 0);
    nettest::Child server;
    ASSERT_TRUE(nettest::StartDedicated(&server, build, serverDir, port, 0, 0));
    const std::string log = serverDir + "/server.log";
    // Joined as soon as the server hosts: a server that has just started
    // is where the join once stalled.
    ASSERT_TRUE(nettest::WaitForLogLine(server, log, "host ", 60000)) << server.Rest(100);

    PortRelay relay;
    ASSERT_TRUE(relay.Start((uint16_t)port));
    const int clientPort = test_FreeUdpPort();
    ASSERT_GT(clientPort, 0);
    nettest::Child client;
    ASSERT_TRUE(nettest::StartJoiningGame(
        &client, build, clientDir, "127.0.0.1:" + std::to_string(relay.Port()), clientPort));

    std::string clientOut;
    auto entered = [&] {
        for (const std::string& line : nettest::Lines(test_ReadFile(log)))
            if (line.rfind("enter ", 0) == 0) return true;
        return false;
    };
    bool in = false;
    for (int waited = 0; !in && !client.Done() && waited < 180000; waited += 200) {
        in = entered();
        server.Rest(0);
        clientOut += client.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(in) << test_ReadFile(log) << clientOut;
    const int64_t enteredAt = relay.ClientTimes().back();

    // Twenty seconds in the game.
    for (int waited = 0; waited < 20000 && !client.Done(); waited += 200) {
        server.Rest(0);
        clientOut += client.Rest(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(client.pid > 0) << "the joined game ended (exit " << client.exitCode << "): " << clientOut;
    const std::vector<int64_t> times = relay.ClientTimes();
    EXPECT_EQ(relay.Clients(), 1u);
    // Still playing: the client kept talking to the server the whole time
    // (its reports go at least every 12 frames of 62 a second).
    size_t late = 0;
    for (int64_t t : times)
        late += t >= enteredAt + 15000;
    EXPECT_GE(late, 20u);
    const std::string text = test_ReadFile(log);
    EXPECT_EQ(text.find("kicked "), std::string::npos) << text;
    std::vector<int64_t> joining, playing;
    for (int64_t t : times)
        (t <= enteredAt ? joining : playing).push_back(t);
    const size_t joinPeak = BusiestSecond(joining), playPeak = BusiestSecond(playing);
    printf("client datagrams: %zu while joining (busiest second %zu), %zu in the game (busiest second %zu)\n",
        joining.size(), joinPeak, playing.size(), playPeak);
    EXPECT_LE(joinPeak, 200u) << joining.size() << " datagrams while joining";
    EXPECT_LE(playPeak, 200u) << playing.size() << " datagrams while playing";

    kill(client.pid, SIGTERM);
    client.Wait(60000);
    kill(server.pid, SIGTERM);
    server.Wait(60000);
}

} // namespace
