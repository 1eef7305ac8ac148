#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstdint>

namespace vopa::testing {

// A port of this machine that takes connections and never answers, so that
// a session to it stays connecting.
class SilentPort {
public:
    SilentPort() { EXPECT_TRUE(server_.listen(QHostAddress::LocalHost)); }
    uint16_t port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

}  // namespace vopa::testing
