/*
 * Drives ComputerListModel through a real ServerContactList and QStandardItemModel. The fixture
 * forwards the list's two signals to the model class, so a test only changes the list or a record
 * and then reads cells, shown names and the number of row insertions. Further tests probe single
 * pixels of the icons from ContactIcon and of the dots from BuildStatusPixmaps, where a tint, a
 * background or a missing dot is told by its exact colour.
 */
#include "ui/shell/computer_list_model.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <map>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/testing/fake_preference_blobs.h"
#include "ui/icons/icon_font.h"
#include "ui/shell/computer_list_rules.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

// The record is in no list yet: a test adds it itself, or uses it alone for an icon. It starts as
// a Corran computer; a test that needs another protocol overwrites the code afterwards.
std::shared_ptr<ServerContact> Computer(const std::string& name, const std::string& sorvelId,
                                        int os = os_type::kWindows) {
    std::shared_ptr<ServerContact> contact = CreateServerContact(protocol_type::kCorran);
    contact->SetDisplayName(name);
    contact->SetString(keys::kSorvelId, sorvelId);
    contact->SetInt(keys::kOSTypeCode, os);
    return contact;
}

class ComputerListModelTest : public ::testing::Test {
protected:
    // The UniqueId is read from column 6 while rowsInserted is being handled, so the count is
    // right only if a row goes in with its cells already in place. A rebuild that filled an empty
    // row later would be counted under an empty key.
    ComputerListModelTest() {
        list.ContactsAdded.connect([this](const std::vector<std::string>& ids) { rows.OnContactsAdded(ids); });
        list.ContactsRemoved.connect(
            [this](const std::vector<ServerContactList::RemovedContact>& removed) { rows.OnContactsRemoved(removed); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row) ++builds[model.index(row, 6).data().toString().toStdString()];
        });
    }

    // Looks the row up afresh on each call, because a rebuild replaces the items and may outdate a
    // pointer kept from before. The record must have a row, as the item is used without a check.
    QString ShownName(const std::shared_ptr<ServerContact>& contact) {
        return model.item(rows.FindRow(contact->GetUniqueId()), 0)->text();
    }

    // The order of these members matters: `rows` is given the list and the model by reference, so
    // both stand before it. Destruction runs in reverse, and `rows` is gone before either of them.
    testing::FakePreferenceBlobs blobs;
    ServerContactList list{blobs, [] { return std::string(); }};
    QStandardItemModel model;
    std::string email = "me@example.com";
    int batches = 0;
    ComputerListModel rows{model, list, [this] { return email; }, BuildStatusPixmaps(),
                           ComputerListModel::Listener{[] {}, [] {}, [this] { ++batches; }}};
    // Row insertions per UniqueId: every build of a row inserts it once.
    std::map<std::string, int> builds;
};

TEST_F(ComputerListModelTest, ARowHoldsTheRecordInItsColumns) {
    auto contact = Computer("Office", "ab-cdef-1");
    contact->SetBool(keys::kIsOnline, true);
    contact->SetInt(keys::kConnectionTypeCode, connection_type::kCloud);
    contact->SetStringList(keys::kConnectedUsersNonPersisted, {"zed@x", "amy@x"});
    list.AddContact(contact);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 15);
    const QString id = QString::fromStdString(contact->GetUniqueId());
    // The id "ab-cdef-1" is shown without hyphens, in capitals and with a space after the fourth
    // character. The two users were stored as zed, amy and come out sorted.
    const QStringList texts = {"Office", "Online", "ABCD EF1", "Windows", "Corran", "", id, "amy@x, zed@x"};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(model.item(0, column)->text(), texts[column]) << column;
        // Columns 0 to 5 carry the UniqueId in the role as well, even column 5, whose text is
        // empty. Columns 6 and 7 do not.
        EXPECT_EQ(model.item(0, column)->data(ComputerListRules::kUniqueIdRole).toString(), column < 6 ? id : "")
            << column;
    }
    // The placeholder columns have titles and count towards the 15, but their cells hold no item,
    // so code that walks a row must expect null here.
    for (int column = 8; column < 15; ++column) EXPECT_EQ(model.item(0, column), nullptr);
    EXPECT_EQ(model.horizontalHeaderItem(7)->text(), "Connected Users");
    EXPECT_EQ(model.horizontalHeaderItem(14)->text(), "Placeholder8");
    EXPECT_EQ(batches, 1);
    // Only a changed record's refresh sets the tool tip.
    EXPECT_EQ(model.item(0, 0)->toolTip(), "");
    // Writing to the record is enough, with no call on the list: the row has been refreshed by the
    // time the setter returns.
    contact->SetStringList(keys::kConnectedUsersNonPersisted, {"you@x"});
    EXPECT_EQ(model.item(0, 0)->toolTip(), "you@x");
}

// A name used once is shown plain, a shared one gets the id added. Renaming, adding or removing
// one record can therefore change the text of another's row, while "Lab" must never be rebuilt.
TEST_F(ComputerListModelTest, SharedNamesRebuildBothRowsAndNoOther) {
    auto first = Computer("Office", "aaaa-1111");
    auto second = Computer("Office", "bbbb-2222");
    auto other = Computer("Lab", "cccc-3333");
    list.AddContact(first);
    list.AddContact(other);
    EXPECT_EQ(ShownName(first), "Office");
    builds.clear();

    list.AddContact(second);
    EXPECT_EQ(ShownName(first), "Office (AAAA 1111)");
    EXPECT_EQ(ShownName(second), "Office (BBBB 2222)");
    // At least one rebuild is asked for, not an exact number. The check on the other row uses
    // count(), since operator[] would itself create an entry.
    EXPECT_GE(builds[first->GetUniqueId()], 1);
    EXPECT_EQ(builds.count(other->GetUniqueId()), 0u);
    builds.clear();

    second->SetDisplayName("Home");
    EXPECT_EQ(ShownName(first), "Office");
    EXPECT_EQ(ShownName(second), "Home");
    EXPECT_GE(builds[first->GetUniqueId()], 1);
    EXPECT_EQ(builds.count(other->GetUniqueId()), 0u);

    // Sharing the name again gives `first` its suffix back, so that the removal below has
    // something to undo.
    second->SetDisplayName("Office");
    EXPECT_EQ(ShownName(first), "Office (AAAA 1111)");
    builds.clear();
    list.EraseContact(second->GetUniqueId());
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(ShownName(first), "Office");
    EXPECT_EQ(builds.count(other->GetUniqueId()), 0u);
    // A removed record is no longer followed.
    builds.clear();
    second->SetDisplayName("Gone");
    EXPECT_TRUE(builds.empty());
}

TEST_F(ComputerListModelTest, RowsAreRebuiltOncePerChange) {
    auto contact = Computer("Office", "aaaa-1111");
    list.AddContact(contact);
    // If the repeated add left a second connection to the record, the single write below would be
    // handled twice and give 4 insertions in place of 2.
    list.AddContact(contact);
    builds.clear();
    contact->SetBool(keys::kIsOnline, true);
    // Its own row, then the rows named like it (itself again).
    EXPECT_EQ(builds[contact->GetUniqueId()], 2);
}

TEST_F(ComputerListModelTest, TheFilterMatchesFixedTextInAnyColumn) {
    list.AddContact(Computer("Alpha", "aaaa-1111"));
    list.AddContact(Computer("Ba*ker", "bbbb-2222", os_type::kMac));
    list.AddContact(Computer("Charlie", "cccc-3333", os_type::kMac));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // With -1 a row passes when any of its columns matches, which the "WIN" and "mac" cases need.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    struct Case {
        QString text;
        int rows;
    };
    // "a*" is plain text and hits only "Ba*ker"; as a wildcard it would match other names too.
    // "WIN" finds Alpha through its system, "Windows", and "mac" finds the two computers made with
    // kMac. Empty text lets all three through.
    for (const Case& c : {Case{"a*", 1}, Case{"WIN", 1}, Case{"mac", 2}, Case{"", 3}, Case{"zzz", 0}}) {
        proxy.setFilterFixedString(c.text);
        EXPECT_EQ(proxy.rowCount(), c.rows) << c.text.toStdString();
    }
}

// The pixel positions in the icon tests hold for this size only.
QImage Pixmap(const QIcon& icon, QIcon::Mode mode, QIcon::State state) {
    return icon.pixmap(QSize(150, 148), mode, state).toImage();
}

TEST_F(ComputerListModelTest, TheIconIsTheTintedPictureOverItsBackground) {
    auto contact = Computer("Office", "aaaa-1111");
    // No online flag is set here, and an offline cloud computer would be grey; a direct connection
    // lets the Corran colour through.
    contact->SetInt(keys::kConnectionTypeCode, connection_type::kDirect);
    const QImage normal = Pixmap(ContactIcon(*contact, false), QIcon::Normal, QIcon::Off);
    const QImage selected = Pixmap(ContactIcon(*contact, false), QIcon::Selected, QIcon::On);
    ASSERT_EQ(normal.size(), QSize(150, 148));
    EXPECT_EQ(normal.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(selected.pixelColor(0, 0), QColor(220, 220, 220));
    // The monitor's frame, inside the picture's alpha.
    EXPECT_EQ(normal.pixelColor(27, 40), QColor(89, 149, 212));
    // Selection changes the background alone: the tint has to stay the same, so the icon cannot
    // leave this mode to the style's own highlighting.
    EXPECT_EQ(selected.pixelColor(27, 40), QColor(89, 149, 212));
    // Inside the screen the picture is transparent.
    EXPECT_EQ(normal.pixelColor(50, 25), QColor(Qt::white));
    // No dot where it would be.
    EXPECT_EQ(normal.pixelColor(75, 148 - 32 + 8), QColor(Qt::white));

    // The second argument asks for the dot. The probed pixel is (75, 124), halfway across the 150
    // wide icon and 148 - 32 + 8 down.
    const QImage dotted = Pixmap(ContactIcon(*contact, true), QIcon::Normal, QIcon::Off);
    EXPECT_EQ(dotted.pixelColor(75, 148 - 32 + 8), QColor(Qt::red));
    EXPECT_EQ(Pixmap(ContactIcon(*contact, true), QIcon::Selected, QIcon::On).pixelColor(75, 148 - 32 + 8),
              QColor(Qt::red));
}

TEST_F(ComputerListModelTest, ACustomIconNamesAResourceAndAnUnknownOneFallsBack) {
    auto contact = Computer("Office", "aaaa-1111", os_type::kMac);
    // Corran is tested before the system when the tint is chosen, so the protocol has to change
    // for the Mac colour to appear.
    contact->SetInt(keys::kProtocolTypeCode, protocol_type::kVnc);
    contact->SetString(keys::kIcon, "com.quorix.icons.unknown.tintable.png");
    const QImage custom = Pixmap(ContactIcon(*contact, false), QIcon::Normal, QIcon::Off);
    // The question mark of the unknown picture, in the Mac tint.
    bool questionMark = false;
    // Scans down the middle column for one fully tinted pixel, so the test does not depend on the
    // exact place of the mark.
    for (int y = 20; y < 60 && !questionMark; ++y) {
        questionMark = custom.pixelColor(75, y) == QColor(71, 109, 255);
    }
    EXPECT_TRUE(questionMark);
    // No picture has this name, so the one for the computer's system is used.
    contact->SetString(keys::kIcon, "no-such-picture.png");
    const QImage fallback = Pixmap(ContactIcon(*contact, false), QIcon::Normal, QIcon::Off);
    // The Mac picture's screen is empty where the question mark would be.
    for (int y = 20; y < 60; ++y) EXPECT_EQ(fallback.pixelColor(75, y), QColor(Qt::white)) << y;
}

TEST_F(ComputerListModelTest, StatusDotsAreGreenOnlineAndGreyOffline) {
    // Checked first, so that a font that failed to load is reported as such and not as a wrong
    // pixel.
    ASSERT_TRUE(IconFont::Instance().loaded());
    const StatusPixmaps pixmaps = BuildStatusPixmaps();
    ASSERT_EQ(pixmaps.online.size(), QSize(128, 128));
    // (64, 64) is the middle of the 128 pixel square. The green may be off by 2 in each channel,
    // so red passes from 129 to 133; the grey must match exactly.
    const QColor online = pixmaps.online.toImage().pixelColor(64, 64);
    EXPECT_NEAR(online.red(), 131, 2);
    EXPECT_NEAR(online.green(), 231, 2);
    EXPECT_NEAR(online.blue(), 91, 2);
    EXPECT_EQ(pixmaps.offline.toImage().pixelColor(64, 64), QColor(Qt::lightGray));
}

}  // namespace
}  // namespace vopa
