/*
 * Connects a download client to two fakes, one for the system and one for the network. A test
 * scripts peers with serve, builds a request and runs the client; socket messages the network fake
 * dispatches go back into the client through windowProcedure. Request and network share one cancel
 * flag, so a wait with nothing left to happen ends the download instead of hanging the test.
 */
#pragma once
// The fixture of the download tests: a client over the general fake and the
// scripted network, a cancel flag, a counter and a diagnostic buffer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_net_os/fake_net_os.h"
#include "net/download.h"

namespace vexa::test {

using namespace vexa::net;

inline const std::string kOkHead = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
inline constexpr const char* kOutput = "C:\\out.bin";

class Download : public testing::Test {
protected:
    // The client is built from both fakes, so they are declared before it and destroyed after it.
    FakeOs os;
    FakeNetOs net;
    std::unique_ptr<DownloadClient> client = std::make_unique<DownloadClient>(os, net);
    int32_t cancel = 0;
    int32_t counter = 0;
    char text[2048] = {};

    void SetUp() override {
        net.system = &os;
        net.windowProcedure = [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            handleSocketEvent(*client, message, wParam, lParam);
        };
        net.cancelOnStall = &cancel;
        net.hosts["server"] = FakeNetOs::address(127, 0, 0, 20);
        net.hosts["proxy"] = FakeNetOs::address(127, 0, 0, 21);
        net.hosts["socks"] = FakeNetOs::address(127, 0, 0, 22);
    }

    DownloadRequest request(const char* url, int32_t size = 0, const char* target = kOutput) {
        DownloadRequest r;
        r.cancelFlag = &cancel;
        r.url = url;
        r.target = target;
        r.notifyWindow = reinterpret_cast<WindowHandle>(0x77);
        r.progressCounter = &counter;
        r.expectedSize = size;
        r.progressUnits = size;
        r.diagnosticText = text;
        return r;
    }

    // The reference stays valid while more peers are added, as a deque's push_back moves no
    // elements. Adjust the peer before the client connects, since connects consume the queue.
    FakePeer& serve(const std::string& response) {
        FakePeer peer;
        peer.response = response;
        net.peers.push_back(peer);
        return net.peers.back();
    }

    void useLorvaneProxy(const char* server, const char* user = nullptr) {
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", server);
        if (user) {
            os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyUsername", "", user);
            os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyPassword", "", "secret");
        }
    }

    // Finds a peer only after its socket was closed; at() throws for an index not reached.
    const FakePeer& peer(size_t i = 0) { return net.finishedPeers.at(i); }
};

}  // namespace vexa::test
