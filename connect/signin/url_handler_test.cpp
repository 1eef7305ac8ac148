/*
 * Hands events straight to the shared handler's filter and checks two results: whether the event
 * was consumed and which codes were announced. The signal runs its slots at once, so the recorded
 * codes are complete when the filter returns.
 */
#include "connect/signin/url_handler.h"

#include <QFileOpenEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vopa {
namespace {

struct OpenCase {
    const char* url;
    bool consumed;
    std::optional<std::string> code;
};

class UrlHandlerOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(UrlHandlerOpen, ConsumesVdzLinksAndAnnouncesTheirCode) {
    const OpenCase open = GetParam();
    std::vector<std::string> codes;
    const auto connection = QObject::connect(&UrlHandler::Instance(), &UrlHandler::connectCodeReceived,
                                             [&](std::string code) { codes.push_back(std::move(code)); });
    QFileOpenEvent event{QUrl(QString::fromUtf8(open.url))};
    EXPECT_EQ(UrlHandler::Instance().eventFilter(nullptr, &event), open.consumed);
    // The handler outlives the test and the slot refers to the local codes, so the connection must
    // end here.
    QObject::disconnect(connection);
    if (open.code) {
        EXPECT_EQ(codes, std::vector<std::string>{*open.code});
    } else {
        EXPECT_TRUE(codes.empty());
    }
}

// In "a%2Bb+c" the escape decodes to a plus and the bare plus to a space, giving "a+b c".
INSTANTIATE_TEST_SUITE_P(
    Links, UrlHandlerOpen,
    ::testing::Values(OpenCase{"vdz://join?invite=AB12", true, "AB12"},
                      OpenCase{"vdz://join?from=mail&invite=a%2Bb+c", true, "a+b c"},
                      OpenCase{"vdz://join?invite=", true, ""},
                      OpenCase{"vdz://join", true, std::nullopt},
                      OpenCase{"vdz://join?from=mail", true, std::nullopt},
                      OpenCase{"file:///home/user/report.pdf", false, std::nullopt},
                      OpenCase{"https://example.test/?invite=AB12", false, std::nullopt}));

TEST(UrlHandler, PassesOtherEventsOn) {
    std::vector<std::string> codes;
    const auto connection = QObject::connect(&UrlHandler::Instance(), &UrlHandler::connectCodeReceived,
                                             [&](std::string code) { codes.push_back(std::move(code)); });
    QEvent event(QEvent::MouseMove);
    EXPECT_FALSE(UrlHandler::Instance().eventFilter(nullptr, &event));
    QObject::disconnect(connection);
    EXPECT_TRUE(codes.empty());
}

}  // namespace
}  // namespace vopa
