// The display window's pointers of the other partners of a shared host.

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/display/partner_pointer.h"
#include "ui/display/testing/bound_window.h"

namespace vopa {
namespace {

using testing::ProcessEventsUntil;
using PartnerMap = MultiPartnerControl::PartnerMap;

// The blue byte comes first. A picture without any red leaves the partner's outline as the red
// that RedBeside() finds.
const testing::PlaneSamples kBlue{{255, 0, 0, 255}};

class RDWindowPartnerPointersTest : public ::testing::Test, protected testing::BoundWindow {
protected:
    // Makes a partner's record on first use and hands out the same shared one afterwards, so a
    // test can move a partner the window already follows, or one that has left the list.
    std::shared_ptr<MultiPartnerControl::PartnerInfo> Record(const std::string& id) {
        auto& record = records_[id];
        if (!record) record = std::make_shared<MultiPartnerControl::PartnerInfo>(id, "name " + id, "", "", kRed);
        return record;
    }
    // The list as the protocol client tells it: every time, changed or not.
    void Tell(const std::vector<std::string>& ids) {
        PartnerMap partners;
        for (const std::string& id : ids) partners[id] = Record(id);
        // Returning true counts as a change, so an equal list is announced too.
        session->multiPartner->partners.Update([&](PartnerMap& map) {
            map = partners;
            return true;
        });
        QCoreApplication::processEvents();
    }
    // The window keeps its pointers in a sorted map, so the ids come out in order and the lists in
    // the cases have to be written sorted.
    std::vector<std::string> Shown() const {
        std::vector<std::string> ids;
        for (const auto& [id, pointer] : window->partnerPointers()) ids.push_back(id);
        return ids;
    }

    static constexpr MultiPartnerControl::Colour kRed{1, 0, 0, 1};
    std::map<std::string, std::shared_ptr<MultiPartnerControl::PartnerInfo>> records_;
};

TEST_F(RDWindowPartnerPointersTest, TheWindowHoldsAWidgetForExactlyTheListedPartners) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> lists;
    };
    const Case cases[] = {
        {"a joins, b joins, a leaves, b leaves", {{"a"}, {"a", "b"}, {"b"}, {}}},
        {"the same list twice", {{"a", "b"}, {"a", "b"}}},
    };
    for (const Case& c : cases) {
        // The widgets of the step before. When {"a", "b"} follows {"a"}, only "a" is compared with
        // its earlier widget, since "b" is new.
        std::map<std::string, PartnerPointer*> before;
        for (const std::vector<std::string>& list : c.lists) {
            Tell(list);
            EXPECT_EQ(Shown(), list) << c.name;
            for (const auto& [id, pointer] : window->partnerPointers()) {
                EXPECT_EQ(pointer->parentWidget(), window->renderer->GetWidget()) << c.name;
                if (before.count(id)) EXPECT_EQ(pointer, before[id]) << c.name << ": " << id << " kept its widget";
            }
            // Counts the picture's real children as well, which would show a widget that was
            // dropped from the map but not deleted.
            EXPECT_EQ(window->renderer->GetWidget()->findChildren<PartnerPointer*>().size(), list.size()) << c.name;
            before = window->partnerPointers();
        }
        // The cases share one window, so the next one has to begin with nobody on it.
        Tell({});
    }
}

TEST_F(RDWindowPartnerPointersTest, APositionForAPartnerThatLeftRunsNothing) {
    Tell({"a"});
    // Holding the record keeps it alive after the partner has left and its widget is gone.
    const auto partner = Record("a");
    Tell({});
    // The position is set from a second thread. The join makes sure that anything it queues is
    // there before the events are run.
    std::thread protocol([&] { partner->position.Set({5, 5}); });
    protocol.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->partnerPointers().empty());
}

TEST_F(RDWindowPartnerPointersTest, AWindowThatFollowsNoSessionShowsNoPartners) {
    Tell({"a", "b"});
    ASSERT_EQ(window->partnerPointers().size(), 2u);
    // A null session makes SetSession() clear the partners and return before it connects anything.
    window->SetSession(&gui, nullptr, nullptr, nullptr);
    EXPECT_TRUE(window->partnerPointers().empty());
    EXPECT_TRUE(window->renderer->GetWidget()->findChildren<PartnerPointer*>().empty());
}

// Where the tip is, seen on the screen: the outline's red just right of and
// below the spot the position maps to.
class RDWindowPartnerPlacementTest : public RDWindowPartnerPointersTest {
protected:
    // Red pixels in the screenshot within the 6 x 6 square right of and below `tip` (window coordinates).
    int RedBeside(const QPoint& tip) {
        const QImage shot = Screenshot();
        int red = 0;
        for (int y = tip.y(); y < tip.y() + 6; ++y)
            for (int x = tip.x(); x < tip.x() + 6; ++x) {
                const QRgb pixel = shot.pixel(x, y);
                // A pixel counts when red clearly outweighs green and blue, so slightly blended
                // edges of the outline are included; the comparison adds 1 or 0.
                red += qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
            }
        return red;
    }
    // Takes two steps: the renderer maps remote to picture coordinates, then the picture widget's
    // place in the window is added.
    QPoint PictureToWindow(const QPointF& remote) {
        QWidget* picture = window->renderer->GetWidget();
        return picture->mapTo(window.get(), window->renderer->MapFromRemote(remote).toPoint());
    }
};

TEST_F(RDWindowPartnerPlacementTest, TheTipSitsAtThePartnersPointerOnTheLetterBoxedPicture) {
    // The placement of the picture depends on whether the session is connected, so this comes
    // before the frame.
    session->connected = true;
    window->resize(400, 400);
    window->show();
    // Twice as wide as high in a square window, so the width limits the scale and black is left
    // above and below.
    DeliverFrame({200, 100}, kBlue);
    Tell({"a"});
    const auto partner = Record("a");
    PartnerPointer* pointer = window->partnerPointers().at("a");
    QWidget* picture = window->renderer->GetWidget();
    ASSERT_GT(picture->y(), 20) << "letter-boxed above and below";

    partner->position.Set({0, 0});
    ASSERT_TRUE(ProcessEventsUntil([&] { return pointer->pos() == QPoint(0, 0); }));
    EXPECT_GT(RedBeside(picture->mapTo(window.get(), QPoint(0, 0))), 3) << "at the picture's corner";

    partner->position.Set({100, 50});
    // QRect's centre rounds down: in a picture of 400 by 200 it is (199, 99), while remote (100,
    // 50) at scale 2 lands on (200, 100). Hence the extra (1, 1).
    ASSERT_TRUE(ProcessEventsUntil([&] { return pointer->pos() == picture->rect().center() + QPoint(1, 1); }))
        << pointer->pos().x() << "," << pointer->pos().y();
    EXPECT_GT(RedBeside(PictureToWindow({100, 50})), 3) << "at the picture's centre";

    // No new position is told here, so the pointer has to move along with the resized picture by
    // itself.
    window->resize(600, 400);
    ASSERT_TRUE(ProcessEventsUntil([&] { return picture->width() > 400; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pointer->pos(), window->renderer->MapFromRemote({100, 50}).toPoint());
    EXPECT_GT(RedBeside(PictureToWindow({100, 50})), 3) << "at the centre after the resize";
}

}  // namespace
}  // namespace vopa
