/*
 * Checks the tint and the connected-users rules with tables of cases, and the row lookup with a
 * small item model. Records are built directly and given only the values a rule reads, so no
 * contact list, signal or widget is involved.
 */
#include "ui/shell/computer_list_rules.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

// The four inputs are the values the tint depends on; `what` names the case in a failure message.
struct TintCase {
    const char* what;
    bool online;
    int connection;
    int protocol;
    int os;
    QColor tint;
};

TEST(ComputerListRulesTest, TintByFirstRuleThatApplies) {
    const QColor grey(170, 170, 170), corran(89, 149, 212), mac(71, 109, 255), rdp(237, 64, 54),
        other(113, 64, 101);
    // Several cases satisfy two rules at once and so pin the order. The offline cloud RDP computer
    // is also a Mac and is still grey; the online cloud Corran one is also a Mac and keeps the
    // Corran colour. The offline direct case shows that being offline is not enough for grey.
    const TintCase cases[] = {
        {"offline cloud Corran", false, connection_type::kCloud, protocol_type::kCorran, os_type::kWindows, grey},
        {"offline cloud RDP", false, connection_type::kCloud, protocol_type::kRdp, os_type::kMac, grey},
        {"offline direct Corran", false, connection_type::kDirect, protocol_type::kCorran, os_type::kWindows, corran},
        {"online cloud Corran on a Mac", true, connection_type::kCloud, protocol_type::kCorran, os_type::kMac, corran},
        {"Mac over VNC", true, connection_type::kDirect, protocol_type::kVnc, os_type::kMac, mac},
        {"Mac over RDP", false, connection_type::kDirect, protocol_type::kRdp, os_type::kMac, mac},
        {"Windows over RDP", false, connection_type::kDirect, protocol_type::kRdp, os_type::kWindows, rdp},
        {"Windows over VNC", true, connection_type::kDirect, protocol_type::kVnc, os_type::kWindows, other},
        {"unknown protocol", true, connection_type::kDirect, 7, os_type::kUnknown, other},
    };
    for (const TintCase& c : cases) {
        // A new record for each case, so that no value carries over from the one before.
        ServerContact contact;
        contact.SetBool(keys::kIsOnline, c.online);
        contact.SetInt(keys::kConnectionTypeCode, c.connection);
        contact.SetInt(keys::kProtocolTypeCode, c.protocol);
        contact.SetInt(keys::kOSTypeCode, c.os);
        EXPECT_EQ(ComputerListRules::TintColour(contact), c.tint) << c.what;
    }
}

// `dot` and `text` are expected from two separate functions on the same record; `email` bears on
// the dot alone.
struct UsersCase {
    const char* what;
    bool online;
    std::vector<std::string> users;
    std::string email;
    bool dot;
    QString text;
};

TEST(ComputerListRulesTest, ConnectedUsers) {
    // The first two cases differ only in the e-mail, and so does the dot, while the text names the
    // account either way. The fourth gives its users out of order to show the sorting. Offline, a
    // user that is still stored yields neither dot nor text.
    const UsersCase cases[] = {
        {"only the signed-in account", true, {"me@x"}, "me@x", false, "me@x"},
        {"the same user while the e-mail is empty", true, {"me@x"}, "", true, "me@x"},
        {"someone else", true, {"you@x"}, "me@x", true, "you@x"},
        {"the account and someone else", true, {"zed@x", "me@x", "amy@x"}, "me@x", true, "amy@x, me@x, zed@x"},
        {"offline", false, {"you@x"}, "me@x", false, ""},
        {"nobody", true, {}, "me@x", false, ""},
    };
    for (const UsersCase& c : cases) {
        ServerContact contact;
        contact.SetBool(keys::kIsOnline, c.online);
        contact.SetStringList(keys::kConnectedUsersNonPersisted, c.users);
        EXPECT_EQ(ComputerListRules::HasOtherConnectedUsers(contact, c.email), c.dot) << c.what;
        EXPECT_EQ(ComputerListRules::ConnectedUsersText(contact), c.text) << c.what;
    }
}

TEST(ComputerListRulesTest, RowsAreFoundByTheExactUniqueId) {
    QStandardItemModel model(0, 15);
    // The ids are picked to catch loose matching: "ABC" differs from the first row only in case,
    // "abcd" starts with "abc", and "ab" begins two of them yet must find nothing.
    for (const char* id : {"abc", "ABC", "abcd"}) {
        QList<QStandardItem*> row;
        // The id goes into column 6, the one the lookup reads. The model owns the items once the
        // row is appended.
        for (int column = 0; column < 15; ++column) row << new QStandardItem(column == 6 ? id : "x");
        model.appendRow(row);
    }
    // An empty optional never equals a number, so this also fails when no row is found.
    EXPECT_EQ(ComputerListRules::FindRowByUniqueId(model, "ABC"), 1);
    EXPECT_EQ(ComputerListRules::FindRowByUniqueId(model, "abcd"), 2);
    EXPECT_EQ(ComputerListRules::FindRowByUniqueId(model, "ab"), std::nullopt);
}

}  // namespace
}  // namespace vopa
