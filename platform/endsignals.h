#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvana {

// Hands the signals that ask the program to end (SIGTERM, SIGHUP, SIGINT) to the event loop
// through a pipe: a signal handler can safely do no more than write a byte. One at a time.
class EndSignals final : public QObject
{
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    // The default actions come back.
    ~EndSignals() override;

    // Ends the process by the signal, as its default action would have.
    [[noreturn]] static void EndBy(int signal);

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace corvana
