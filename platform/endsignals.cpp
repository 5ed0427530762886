/*
 * Carries end signals from the handler to Qt code: the handler writes the signal number into a
 * pipe, a socket notifier wakes the event loop, and readPipe emits received for each byte. The
 * pipe is global because a handler gets no object pointer.
 */
#include "platform/endsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvana {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int g_pipe[2] = {-1, -1};

extern "C" void OnEndSignal(int signal)
{
    // write may change errno under the code that was interrupted, so it is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void Handle(void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    // A second object while one is live gets no notifier, and its destructor then leaves the pipe
    // alone. Non-blocking ends let readPipe's loop stop when the pipe is empty.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    Handle(OnEndSignal);
}

EndSignals::~EndSignals()
{
    if (!m_notifier)
        return;
    // Handlers go before the pipe closes, so none writes to a closed descriptor.
    Handle(SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit received(byte);
}

void EndSignals::EndBy(int signal)
{
    Handle(SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    // A blocked signal would only stay pending after raise. If the process still survives, it
    // exits with 128 + signal, 143 for SIGTERM.
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace corvana
