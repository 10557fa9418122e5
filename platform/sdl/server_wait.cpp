#include "platform/sdl/server_wait.h"

#include <csetjmp>
#include <csignal>

namespace plat {

namespace {

volatile std::sig_atomic_t g_lost = 0;
// Where the innermost waiting call resumes after a loss; null outside them.
std::jmp_buf* g_resume = nullptr;

}  // namespace

bool CallWaitingOnServer(void (*call)(void*), void* context) {
    if (g_lost) return false;
    std::jmp_buf* const outer = g_resume;
    std::jmp_buf resume;
    if (setjmp(resume) == 0) {
        g_resume = &resume;
        call(context);
    }
    g_resume = outer;
    return !g_lost;
}

void ServerConnectionLost() {
    g_lost = 1;
    // Between here and the call's start lie only the window system's C frames and plain
    // trampolines: nothing is skipped that would need destroying.
    if (std::jmp_buf* resume = g_resume) std::longjmp(*resume, 1);
}

bool IsServerConnectionLost() { return g_lost != 0; }

}  // namespace plat
