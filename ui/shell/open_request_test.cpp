#include "ui/shell/open_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

class OpenRequestHandlerTest : public ::testing::Test {
protected:
    OpenRequestHandlerTest() { logger_->SetSinks({sink_}); }

    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const auto& entry : sink_->entries()) {
            if (entry.level == static_cast<int32_t>(LogLevel::Error)) errors.push_back(entry.text);
        }
        return errors;
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    platform::testing::ScopedTempDir folder_;
    std::vector<std::shared_ptr<ServerContact>> opened_;
    OpenRequestHandler handler_{logger_->GetComponent("main"),
                                [this](const std::shared_ptr<ServerContact>& contact) { opened_.push_back(contact); },
                                [](const std::string& uniqueId) { return uniqueId == "listed-computer"; }};
};

TEST_F(OpenRequestHandlerTest, AVopaLinkOpensItsComputerAndLogsItMasked) {
    handler_.Handle("vopa://ann:s3cret@127.0.0.1:1/?protocol=vnc");
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0]->GetString(contact_keys::kTcpHostName), "127.0.0.1");
    EXPECT_EQ(opened_[0]->GetInt(contact_keys::kTcpPort), 1);
    EXPECT_TRUE(sink_->HasText("Incomming open request: vopa://ann:XXXX@127.0.0.1:1/?protocol=vnc"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(OpenRequestHandlerTest, OnlyTheLowerCaseSchemeIsALink) {
    for (const char* text : {"VOPA://127.0.0.1:1/?protocol=vnc", "https://127.0.0.1:1/", "vopa://host.example/?protocol=corran"}) {
        handler_.Handle(text);
    }
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    EXPECT_EQ(sink_->entries().size(), 3u) << ::testing::PrintToString(sink_->texts());
}

TEST_F(OpenRequestHandlerTest, AComputerFileIsOpenedWithoutBorrowingAListedId) {
    const std::string path = folder_.WriteFile(
        "office.vopa", R"({"TypeCode": 1, "UniqueId": "listed-computer", "TcpHostName": "10.1.2.3"})");
    handler_.Handle(path);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0]->GetString(contact_keys::kTcpHostName), "10.1.2.3");
    EXPECT_NE(opened_[0]->GetUniqueId(), "listed-computer");
}

TEST_F(OpenRequestHandlerTest, AFileOfAnotherTypeOrNoneOnlyLogs) {
    const std::string gateway = folder_.WriteFile("gateway.vopa", R"({"TypeCode": 3, "TcpHostName": "10.1.2.3"})");
    const std::string missing = folder_.Child("missing.vopa");
    handler_.Handle(gateway);
    handler_.Handle(missing);
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Bad contact type - not launching: 3", "Could not open file: " + missing}));
}

}  // namespace
}  // namespace vopa
