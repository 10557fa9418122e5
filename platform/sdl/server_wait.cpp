#include "platform/sdl/server_wait.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>

namespace plat {

namespace {

// Set by whichever thread's Xlib call saw the loss, read by any.
std::atomic<bool> g_lost{false};
// Where this thread's innermost waiting call resumes after a loss; null outside them. Per
// thread: a loss seen elsewhere never jumps onto this thread's stack.
thread_local std::jmp_buf* t_resume = nullptr;
// The window system's socket, once known; -1 before.
std::atomic<int> g_connection{-1};
// What SIGSEGV did before ours, kept once: the handler stays for good and asks the
// faulting thread's own t_resume, so waits on several threads never see each other's.
struct sigaction g_previousFault {};

bool ConnectionClosed() {
    const int fd = g_connection.load();
    if (fd < 0) return false;
    char byte;
    const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// GL's library reads the window system's answers on the connection itself, without Xlib:
// an answer that never came is a null it goes on with, before Xlib has seen anything. A
// fault inside a waiting call on a closed connection is that loss; any other fault is one.
void OnFault(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // Only the processor's own fault says anything of the connection: one sent by kill or
    // sigqueue (a code of 0 or below) is a request to die.
    const bool faulted = info && info->si_code > 0;
    if (faulted && t_resume && ConnectionClosed()) {
        errno = savedErrno;
        ServerConnectionLost();
    }
    // Not ours: the handler that was there before takes it. A fault happens again when
    // this returns; a sent signal never would, so it is sent again.
    sigaction(SIGSEGV, &g_previousFault, nullptr);
    if (!faulted) raise(SIGSEGV);
    errno = savedErrno;
    (void)signal, (void)context;
}

void WatchFaults() {
    static const bool installed = [] {
        struct sigaction fault {};
        fault.sa_sigaction = OnFault;
        // Left by a jump: the signal must not stay blocked. On the sanitizers' own stack
        // where they set one, so an overflow still reaches them.
        fault.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&fault.sa_mask);
        return sigaction(SIGSEGV, &fault, &g_previousFault) == 0;
    }();
    (void)installed;
}

// Runs call; a loss inside it resumes here.
void RunResumable(void (*call)(void*), void* context) {
    std::jmp_buf* const outer = t_resume;
    std::jmp_buf resume;
    if (setjmp(resume) == 0) {
        t_resume = &resume;
        call(context);
    }
    t_resume = outer;
}

}  // namespace

bool CallWaitingOnServer(void (*call)(void*), void* context) {
    if (g_lost.load()) return false;
    if (g_connection.load() >= 0) WatchFaults();
    RunResumable(call, context);
    return !g_lost.load();
}

void WatchServerConnection(int fd) { g_connection.store(fd); }

void ServerConnectionLost() {
    // Said once, also from the fault handler: write is safe there.
    static const char kSaid[] = "the connection to the window system was lost: quitting\n";
    if (!g_lost.exchange(true)) (void)!write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
    // Between here and the call's start lie only the window system's C frames and plain
    // trampolines: nothing is skipped that would need destroying.
    if (std::jmp_buf* resume = t_resume) std::longjmp(*resume, 1);
}

bool IsServerConnectionLost() { return g_lost.load(); }

}  // namespace plat
