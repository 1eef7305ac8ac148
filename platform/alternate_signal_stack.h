#pragma once

namespace vopa::platform {

// Gives the calling thread a signal stack of its own (sigaltstack), so that
// a handler installed with SA_ONSTACK still runs when the thread has
// overflowed its ordinary stack. Idempotent per thread; the stack is unmapped
// when the thread ends. Every thread the program creates calls it first.
void EnsureAlternateSignalStack();

}  // namespace vopa::platform
