/*
 * Raises a signal on a fresh thread and checks by address that its handler ran on the installed
 * signal stack, and that a second call kept that stack.
 */
#include "platform/alternate_signal_stack.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace vopa::platform {
namespace {

std::atomic<uintptr_t> handlerLocal{0};

void RecordStack(int) {
    // A local's address shows which stack the handler runs on.
    int local = 0;
    handlerLocal = reinterpret_cast<uintptr_t>(&local);
}

TEST(AlternateSignalStackTest, HandlersWithOnStackRunOnTheThreadsOwnSignalStack) {
    struct sigaction action {}, earlier{};
    action.sa_handler = RecordStack;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &earlier), 0);

    stack_t first{}, second{};
    std::thread([&] {
        EnsureAlternateSignalStack();
        sigaltstack(nullptr, &first);
        EnsureAlternateSignalStack();  // a second call keeps the stack
        sigaltstack(nullptr, &second);
        // raise() returns only after the handler has run in this thread, so the address is set
        // before join().
        raise(SIGUSR1);
    }).join();
    sigaction(SIGUSR1, &earlier, nullptr);

    EXPECT_FALSE(first.ss_flags & SS_DISABLE);
    EXPECT_EQ(first.ss_sp, second.ss_sp);
    const auto base = reinterpret_cast<uintptr_t>(first.ss_sp);
    EXPECT_GE(handlerLocal.load(), base);
    EXPECT_LT(handlerLocal.load(), base + first.ss_size);
}

}  // namespace
}  // namespace vopa::platform
