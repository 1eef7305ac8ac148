#include "ui/shell/parse_host_port.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

struct Case {
    QString text;
    bool ok;
    QString host;
    uint16_t port;
};

TEST(ParseHostPortTest, Table) {
    const QString longHost(511, 'a');
    const QString tooLong(512, 'a');
    const Case cases[] = {
        {"pc1.local:4000", true, "pc1.local", 4000},
        {"pc1.local", true, "pc1.local", 35384},
        {"[fe80::1]:5000", true, "fe80::1", 5000},
        {"[fe80::1]", true, "fe80::1", 35384},
        {"fe80::1", true, "fe80::1", 35384},
        {"h:0", true, "h", 35384},
        {"h:", true, "h", 35384},
        {"h:abc", true, "h", 35384},
        {"h:65535", true, "h", 65535},
        {"h:70000", false, "", 0},
        {"h:-1", false, "", 0},
        {"h:99999999999999999999", false, "", 0},
        {"[fe80::1", false, "", 0},
        {longHost, true, longHost, 35384},
        {longHost + ":1", true, longHost, 1},
        {"[" + longHost + "]:1", true, longHost, 1},
        {tooLong, false, "", 0},
        {tooLong + ":1", false, "", 0},
        {"[" + tooLong + "]:1", false, "", 0},
    };
    for (const Case& c : cases) {
        QString host = "untouched";
        uint16_t port = 7;
        EXPECT_EQ(ParseHostPort(c.text, &host, &port, 35384), c.ok) << c.text.toStdString();
        EXPECT_EQ(host, c.ok ? c.host : QString("untouched")) << c.text.toStdString();
        EXPECT_EQ(port, c.ok ? c.port : 7) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace vopa
