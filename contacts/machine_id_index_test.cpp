#include "contacts/machine_id_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/instance_capture.h"

namespace vopa {
namespace {

constexpr int kRdp = 0;
constexpr int kCorran = 2;

class MachineIdIndexTest : public ::testing::Test {
protected:
    MachineIdIndex index_;
    testing::InstanceCapture capture_;
};

TEST_F(MachineIdIndexTest, CountsDistinctMachinesPerNameAndProtocol) {
    index_.Add("a", "Office", "m1", kRdp);
    index_.Add("b", "Office", "m1", kRdp);
    index_.Add("c", "Office", "m2", kRdp);
    index_.Add("d", "Office", "m3", kCorran);
    EXPECT_EQ(index_.CountByNameAndProtocol("Office", kRdp), 2u);
    EXPECT_EQ(index_.CountByNameAndProtocol("Office", kCorran), 1u);
    EXPECT_EQ(index_.CountByNameAndProtocol("office", kRdp), 0u);
    EXPECT_EQ(index_.FindByName("Office"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(index_.FindByName("Home").empty());
}

TEST_F(MachineIdIndexTest, RemovingOneComputerLeavesTheOthersOfItsMachineCounted) {
    index_.Add("a", "Office", "m1", kRdp);
    index_.Add("b", "Office", "m1", kRdp);
    index_.Add("c", "Office", "m2", kRdp);
    EXPECT_EQ(index_.DisplayNameFor("Office", "m1", kRdp), "Office (RDP)");

    index_.Remove("a", "Office", "m1", kRdp);
    EXPECT_EQ(index_.CountByNameAndProtocol("Office", kRdp), 2u);
    EXPECT_EQ(index_.DisplayNameFor("Office", "m1", kRdp), "Office (M1)");
    EXPECT_EQ(index_.DisplayNameFor("Office", "m2", kRdp), "Office (M2)");
    EXPECT_EQ(index_.FindByName("Office"), (std::vector<std::string>{"b", "c"}));

    index_.Remove("c", "Office", "m2", kRdp);
    EXPECT_EQ(index_.CountByNameAndProtocol("Office", kRdp), 1u);
    EXPECT_EQ(index_.DisplayNameFor("Office", "m1", kRdp), "Office");
}

TEST_F(MachineIdIndexTest, RemovingWithValuesAComputerWasNotIndexedWithChangesNothing) {
    index_.Add("a", "Office", "m1", kRdp);
    index_.Add("b", "Office", "m2", kRdp);
    index_.Remove("x", "Office", "m1", kRdp);
    index_.Remove("a", "Office", "m2", kRdp);
    index_.Remove("a", "Home", "m1", kRdp);
    EXPECT_EQ(index_.CountByNameAndProtocol("Office", kRdp), 2u);
    EXPECT_EQ(index_.FindByName("Office"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(MachineIdIndexTest, AnUnknownComputerGetsANameAndIsLogged) {
    index_.Add("a", "Office", "m1", kRdp);
    index_.Add("b", "Office", "m2", kRdp);
    EXPECT_EQ(index_.DisplayNameFor("Office", "m3", kRdp), "Office (M3)");
    EXPECT_EQ(index_.DisplayNameFor("Lab", "m3", kRdp), "Lab");
    EXPECT_EQ(capture_.texts(),
              (std::vector<std::string>{"Key (m3, Office) not present", "Key (m3, Lab) not present"}));

    // A computer that left is still known by its name and machine.
    index_.Remove("a", "Office", "m1", kRdp);
    EXPECT_EQ(index_.DisplayNameFor("Office", "m1", kRdp), "Office");
    EXPECT_EQ(capture_.texts().size(), 2u);
}

}  // namespace
}  // namespace vopa
