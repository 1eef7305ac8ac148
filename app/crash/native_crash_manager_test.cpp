/*
 * Drives NativeCrashManager over real HTTP against a Python crash service started as a child
 * process. Each test gives the service a script of answers, puts dumps with chosen modification
 * times into two temporary folders and runs one pass in an event loop. It then checks three
 * things: the error the pass ended with, the requests the service recorded, and the files left on
 * disk. A test starts its CrashService first and asserts that its port is not 0, since without a
 * port every later check would fail for the wrong reason.
 */
#include "app/crash/native_crash_manager.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/logging/log_directory.h"
#include "base/logging/logger.h"
#include "base/testing/scoped_time_zone.h"
#include "base/testing/test_core_application.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ReadWholeFile;
using platform::testing::ScopedTempDir;

// The crash service of testing/peers on 127.0.0.1, answering from `answers`.
class CrashService {
public:
    CrashService(const ScopedTempDir& folder, const std::string& answers)
        : record_(folder.Child("requests.jsonl")),
          process_({"/usr/bin/python3", CRASH_SERVICE_DIR "/crash_service/__main__.py", "--record", record_, "--script",
                    folder.WriteFile("script.json", answers)}) {
        // The service prints its port once it accepts connections, so waiting for the line also
        // keeps the first post from coming too early. "listening " has 10 characters, so
        // "listening 40123" gives 40123. On a timeout or another line the port stays 0.
        const auto line = process_.ReadLine(std::chrono::seconds(10));
        if (line && line->rfind("listening ", 0) == 0) port_ = std::stoi(line->substr(10));
    }
    ~CrashService() { process_.Terminate(); }

    int port() const { return port_; }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/logs?Api-Version=1.0.0").arg(port_)); }

    // The record holds one JSON object per line, in the order the service wrote them. It is read
    // anew on each call, so call this after the pass has ended.
    std::vector<QJsonObject> Requests() const {
        std::vector<QJsonObject> requests;
        std::ifstream record(record_);
        for (std::string line; std::getline(record, line);) {
            requests.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        }
        return requests;
    }

private:
    // Declared before process_, whose arguments use it: members are initialised in the order of
    // declaration.
    std::string record_;
    platform::testing::LineProcess process_;
    int port_ = 0;
};

class NativeCrashManagerTest : public ::testing::Test {
protected:
    // LOCALAPPDATA points into the temporary folder for the length of a test, which keeps the test
    // away from the user's own data. The Qt application object must exist before a test uses the
    // network or an event loop.
    NativeCrashManagerTest() : appData_("LOCALAPPDATA", temp_.Child("appdata")) {
        testing::TestCoreApplication();
        SetApplicationName("Viewer");
        std::filesystem::create_directories(folder0_);
        std::filesystem::create_directories(folder1_);
    }

    std::string Dump(const std::string& folder, const std::string& id, const QDateTime& modified,
                     const std::string& bytes) {
        const std::string path = folder + "/" + id + ".dmp";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the time is set. A later flush would replace the chosen time with the present
        // one.
        std::ofstream(path, std::ios::binary) << bytes;
        QFile file(QString::fromStdString(path));
        // setFileTime works only on an open file.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(modified, QFileDevice::FileModificationTime);
        return path;
    }

    // Runs one pass; the error it ended with, or none when it did not end.
    std::optional<QNetworkReply::NetworkError> RunPass(const CrashService& service) {
        NativeCrashManager manager(Logger::Instance()->GetComponent("test"),
                                   {QString::fromStdString(folder0_), QString::fromStdString(folder1_)}, "Viewer",
                                   "9.0.20.0", "6.1.0", "0123456789abcdef0123456789abcdef",
                                   "11111111-2222-4333-8444-555555555555", service.url());
        QNetworkAccessManager network;
        std::optional<QNetworkReply::NetworkError> result;
        QEventLoop loop;
        // Connected before StartUpload, because a pass without dumps emits the signal inside that
        // call. With the loop as context object, the connection ends together with the loop.
        QObject::connect(&manager, &NativeCrashManager::uploadDumpsFinished, &loop,
                         [&](QNetworkReply::NetworkError error) {
                             result = error;
                             loop.quit();
                         });
        // Bounds a pass that never ends: after 30 seconds the loop quits with result still empty,
        // and the test fails instead of hanging.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        manager.StartUpload(&network);
        // quit() has no effect on a loop that is not running yet, so entering it after the signal
        // has come would wait out the full 30 seconds.
        if (!result) loop.exec();
        return result;
    }

    // Text without an offset is read as local time, so the moment it names depends on the time
    // zone in force at the call.
    static QDateTime At(const char* localTime) { return QDateTime::fromString(localTime, Qt::ISODate); }

    // Must stay the first member: appData_, folder0_ and folder1_ are all built from it.
    ScopedTempDir temp_;
    platform::testing::ScopedEnvironment appData_;
    std::string folder0_ = temp_.Child("folder0");
    std::string folder1_ = temp_.Child("folder1");
};

// The dumps are written in another order than they must be sent. d-other is the newest of all yet
// comes last, because sorting stops at the folder boundary. The one scripted answer has to serve
// all four requests.
TEST_F(NativeCrashManagerTest, SendsFolderByFolderNewestFirstOneAtATimeAndDeletesWhatWasTaken) {
    const CrashService service(temp_, R"([{"status": 200}])");
    ASSERT_NE(service.port(), 0);
    const std::string middle = Dump(folder0_, "b-middle", At("2026-01-02T10:00:00"), "B");
    const std::string newest = Dump(folder0_, "a-newest", At("2026-01-03T10:00:00"), "A");
    const std::string oldest = Dump(folder0_, "c-oldest", At("2026-01-01T10:00:00"), "C");
    const std::string other = Dump(folder1_, "d-other", At("2026-01-04T10:00:00"), "D");

    EXPECT_EQ(RunPass(service), QNetworkReply::NoError);
    std::vector<std::string> order;
    for (const QJsonObject& request : service.Requests()) {
        // The service marks a request that came in while another was open; one post at a time must
        // never cause that.
        EXPECT_FALSE(request["overlapped"].toBool());
        const QJsonObject document = QJsonDocument::fromJson(request["body"].toString().toUtf8()).object();
        // The first entry of "logs" is the error report, whose id is the dump's file name without
        // ".dmp".
        order.push_back(document["logs"].toArray()[0].toObject()["id"].toString().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a-newest", "b-middle", "c-oldest", "d-other"}));
    for (const auto& path : {middle, newest, oldest, other}) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST_F(NativeCrashManagerTest, DocumentCarriesTheHeadersEntriesDumpAndMaskedLog) {
    const CrashService service(temp_, R"([{"status": 200}])");
    ASSERT_NE(service.port(), 0);
    const std::string logs = LogDirectory().toStdString();
    std::filesystem::create_directories(logs);
    std::ofstream(logs + "/Viewer_2026-01-01.log") << "signed in as jane.doe@example.com\n";
    // The explicit length of 8 keeps the bytes from the NUL on; without it the string would end
    // after "MDMP". The NUL and 0xff show that the dump survives its trip through JSON unchanged.
    const std::string bytes("MDMP\0\x01\x02\xff", 8);
    Dump(folder0_, "f00d", At("2026-01-02T10:20:30"), bytes);

    ASSERT_EQ(RunPass(service), QNetworkReply::NoError);
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonObject& request = requests[0];
    EXPECT_EQ(request["path"].toString(), "/logs");
    EXPECT_EQ(request["query"].toString(), "Api-Version=1.0.0");
    std::vector<std::string> headerOrder;
    std::map<std::string, std::string> headers;
    for (const auto header : request["headers"].toArray()) {
        const std::string name = header.toArray()[0].toString().toStdString();
        headerOrder.push_back(name);
        headers[name] = header.toArray()[1].toString().toStdString();
    }
    // Qt adds headers of its own, so the list is filtered down to these four before their order is
    // compared.
    const std::vector<std::string> ours = {"User-Agent", "Content-Type", "app-secret", "install-id"};
    std::vector<std::string> seen;
    for (const auto& name : headerOrder) {
        if (std::find(ours.begin(), ours.end(), name) != ours.end()) seen.push_back(name);
    }
    EXPECT_EQ(seen, ours);
    EXPECT_EQ(headers["User-Agent"], "Vopa Connect Crash Reporter");
    EXPECT_EQ(headers["Content-Type"], "application/json");
    EXPECT_EQ(headers["app-secret"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(headers["install-id"], "11111111-2222-4333-8444-555555555555");

    const QJsonArray logsArray =
        QJsonDocument::fromJson(request["body"].toString().toUtf8()).object()["logs"].toArray();
    ASSERT_EQ(logsArray.size(), 3);
    const QJsonObject error = logsArray[0].toObject();
    const QJsonObject minidump = logsArray[1].toObject();
    const QJsonObject text = logsArray[2].toObject();
    // Comparing the whole key sets also catches a field that was added, which checks of single
    // fields would miss.
    auto keys = [](const QJsonObject& object) {
        const QStringList list = object.keys();
        return std::set<QString>(list.begin(), list.end());
    };
    EXPECT_EQ(keys(error), (std::set<QString>{"type", "id", "processId", "processName", "fatal", "timestamp",
                                              "appLaunchTimestamp", "device", "exception", "userId"}));
    EXPECT_EQ(keys(minidump), (std::set<QString>{"type", "contentType", "errorId", "fileName", "id", "timestamp",
                                                 "device", "data"}));
    EXPECT_EQ(keys(text),
              (std::set<QString>{"type", "contentType", "errorId", "id", "timestamp", "device", "data"}));
    // Both attachments name the error entry's id in errorId, which is what ties them to the
    // report.
    EXPECT_EQ(error["id"].toString(), "f00d");
    EXPECT_EQ(minidump["errorId"].toString(), "f00d");
    EXPECT_EQ(text["errorId"].toString(), "f00d");
    EXPECT_EQ(error["userId"].toString(), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(error["device"].toObject()["appVersion"].toString(), "9.0.20.0");
    // Attachments travel as base64 inside the JSON, so they are decoded before the comparison.
    EXPECT_EQ(QByteArray::fromBase64(minidump["data"].toString().toLatin1()).toStdString(), bytes);
    const std::string log = QByteArray::fromBase64(text["data"].toString().toLatin1()).toStdString();
    // Both checks are needed: the address must be gone and the placeholder present, since an empty
    // log would pass the first alone.
    EXPECT_EQ(log.find("jane.doe@example.com"), std::string::npos) << log;
    EXPECT_NE(log.find("someone@example.invalid"), std::string::npos) << log;
    // Each attachment gets its own UUID, written with braces.
    EXPECT_NE(minidump["id"].toString(), text["id"].toString());
    EXPECT_TRUE(minidump["id"].toString().startsWith('{'));
}

TEST_F(NativeCrashManagerTest, TimestampsAreTheModificationTimeInUtc) {
    // POSIX zone text counts westward, so "EET-2" lies east of UTC. The zone must be set before
    // At() runs: 10:20:30 local time then becomes 08:20:30Z.
    const testing::ScopedTimeZone zone("EET-2");  // two hours ahead of UTC, no summer time
    const CrashService service(temp_, R"([{"status": 200}])");
    ASSERT_NE(service.port(), 0);
    Dump(folder0_, "zoned", At("2026-01-02T10:20:30"), "Z");
    ASSERT_EQ(RunPass(service), QNetworkReply::NoError);
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonArray logs = QJsonDocument::fromJson(requests[0]["body"].toString().toUtf8()).object()["logs"].toArray();
    for (const auto entry : logs) EXPECT_EQ(entry.toObject()["timestamp"].toString(), "2026-01-02T08:20:30Z");
    // The launch time is not known from a dump file, so the document is expected to give the
    // modification time here as well.
    EXPECT_EQ(logs[0].toObject()["appLaunchTimestamp"].toString(), "2026-01-02T08:20:30Z");
}

// One scripted service behaviour with its expected outcome for two dumps: whether the pass ends
// with NoError, how many posts are made and how many files remain in folder0_.
struct AnswerCase {
    const char* name;
    const char* script;
    bool passEndsClean;
    int requests;
    int dumpsLeft;
};

// Takes WithParamInterface rather than TestWithParam, which would bring in a second
// ::testing::Test base beside the fixture's.
class NativeCrashManagerAnswerTest : public NativeCrashManagerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(NativeCrashManagerAnswerTest, AnswerDecidesWhetherTheDumpGoesAndThePassGoesOn) {
    const AnswerCase& answer = GetParam();
    const CrashService service(temp_, answer.script);
    ASSERT_NE(service.port(), 0);
    // "first" has the later modification time, so it is posted first and meets the first scripted
    // answer.
    Dump(folder0_, "first", At("2026-01-03T10:00:00"), "1");
    Dump(folder0_, "second", At("2026-01-02T10:00:00"), "2");
    const auto result = RunPass(service);
    // Stops here when the pass timed out, since reading an empty optional below would be
    // undefined.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result == QNetworkReply::NoError, answer.passEndsClean);
    EXPECT_EQ(static_cast<int>(service.Requests().size()), answer.requests);
    EXPECT_EQ(static_cast<int>(std::distance(std::filesystem::directory_iterator(folder0_), {})), answer.dumpsLeft);
}

// NoValidLogs drops the first dump despite the 400 and goes on to the second, so 2 requests leave
// 0 files. ServerError stops at the first answer, so 1 request leaves both files. The lambda turns
// each row's name into the test's suffix, which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, NativeCrashManagerAnswerTest,
    ::testing::Values(AnswerCase{"Ok", R"([{"status": 200}])", true, 2, 0},
                      AnswerCase{"NoValidLogs", R"([{"status": 400, "body": {"status": "NoValidLogsFoundInLogContainer"}}, {"status": 200}])", true, 2, 0},
                      AnswerCase{"ServerError", R"([{"status": 500, "body": {"status": "Broken"}}])", false, 1, 2}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(NativeCrashManagerTest, NoDumpsEndsThePassAtOnce) {
    const CrashService service(temp_, R"([{"status": 200}])");
    ASSERT_NE(service.port(), 0);
    std::filesystem::remove_all(folder1_);  // a missing folder is passed over
    // Here the signal comes from within StartUpload, so the loop in RunPass is never entered.
    EXPECT_EQ(RunPass(service), QNetworkReply::NoError);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(NativeCrashManagerTest, DumpThatVanishedBeforeItsTurnIsSkippedAndThePassEnds) {
    // The path is worked out before the dump exists, because the script that names it must be
    // ready when the service starts.
    const std::string later = folder0_ + "/later.dmp";
    // The service deletes "later" while answering for "sooner", so the file is in the list but
    // gone when UploadNext reaches it. One request and NoError show that it was skipped without
    // ending the pass as a failure.
    const CrashService service(temp_, R"([{"status": 200, "delete": [")" + later + R"("]}])");
    ASSERT_NE(service.port(), 0);
    Dump(folder0_, "sooner", At("2026-01-03T10:00:00"), "S");
    Dump(folder0_, "later", At("2026-01-02T10:00:00"), "L");
    EXPECT_EQ(RunPass(service), QNetworkReply::NoError);
    EXPECT_EQ(service.Requests().size(), 1u);
}

}  // namespace
}  // namespace vopa
