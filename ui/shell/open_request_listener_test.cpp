#include "ui/shell/open_request_listener.h"

#include <QElapsedTimer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "platform/testing/scoped_temp_dir.h"
#include "ui/shell/open_request_sender.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

// Runs the event loop for `milliseconds`, as a sender's pause between writes.
void Pause(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class OpenRequestListenerTest : public ::testing::Test {
protected:
    OpenRequestListenerTest() { EXPECT_TRUE(listener_.Listen(path_)); }

    // Connects a sender, writes `chunks` with pauses between them, and leaves.
    void Send(const std::vector<QByteArray>& chunks) {
        QLocalSocket sender;
        sender.connectToServer(QString::fromStdString(path_));
        ASSERT_TRUE(sender.waitForConnected(5000));
        for (const QByteArray& chunk : chunks) {
            sender.write(chunk);
            ASSERT_TRUE(sender.waitForBytesWritten(5000));
            Pause(50);
        }
        sender.disconnectFromServer();
    }

    platform::testing::ScopedTempDir folder_;
    const std::string path_ = folder_.Child("open_listener");
    std::vector<std::string> requests_;
    OpenRequestListener listener_{Logger::Create()->GetComponent("main"),
                                  [this](const std::string& text) { requests_.push_back(text); }};
};

TEST_F(OpenRequestListenerTest, ARequestInThreeChunksIsHandledOnceWhole) {
    std::string whole;
    for (int i = 0; whole.size() < 100 * 1024; ++i) whole += "vopa://host.example/" + std::to_string(i) + "?";
    whole.resize(100 * 1024);
    const QByteArray bytes = QByteArray::fromStdString(whole);
    const int third = bytes.size() / 3;
    Send({bytes.left(third), bytes.mid(third, third), bytes.mid(2 * third)});
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !requests_.empty(); }));
    Pause(100);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_.front(), whole);
}

TEST_F(OpenRequestListenerTest, EachConnectionIsOneRequest) {
    Send({"vopa://one.example"});
    Send({"/home/user/two.vopa"});
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return requests_.size() == 2; }));
    EXPECT_EQ(requests_, (std::vector<std::string>{"vopa://one.example", "/home/user/two.vopa"}));
}

TEST_F(OpenRequestListenerTest, ASenderWithNothingToSayMakesNoRequest) {
    Send({});
    Pause(200);
    EXPECT_TRUE(requests_.empty());
}

TEST_F(OpenRequestListenerTest, ARequestOverTheBoundIsDropped) {
    const QByteArray chunk(64 * 1024, 'a');
    QLocalSocket sender;
    sender.connectToServer(QString::fromStdString(path_));
    ASSERT_TRUE(sender.waitForConnected(5000));
    for (int sent = 0; sent <= OpenRequestListener::kMaxRequestBytes && sender.state() == QLocalSocket::ConnectedState;
         sent += chunk.size()) {
        sender.write(chunk);
        sender.waitForBytesWritten(1000);
        Pause(20);
    }
    sender.disconnectFromServer();
    Pause(200);
    EXPECT_TRUE(requests_.empty());
}

TEST_F(OpenRequestListenerTest, TheSenderHandsOverItsRequestAndKeepsPumpingForTheWholeTime) {
    const QByteArray request = "vopa://ann:s3cret@127.0.0.1:1/?protocol=vnc&authcode=424242";
    QElapsedTimer timer;
    timer.start();
    SendOpenRequest(path_, request, std::chrono::milliseconds(500));
    EXPECT_GE(timer.elapsed(), 500);
    EXPECT_EQ(requests_, (std::vector<std::string>{request.toStdString()}));
}

TEST(OpenRequestListenerPathTest, ReplacesASocketFileLeftBehind) {
    platform::testing::ScopedTempDir folder;
    const std::string path = folder.WriteFile("open_listener", "left by a killed client");
    OpenRequestListener listener(Logger::Create()->GetComponent("main"), [](const std::string&) {});
    EXPECT_TRUE(listener.Listen(path));
}

}  // namespace
}  // namespace vopa
