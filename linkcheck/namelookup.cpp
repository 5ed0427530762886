/*
 * Runs blocking resolver calls on detached threads and brings each answer back to the owner's
 * thread through its event queue. The queue, counters and cached answers are touched on that
 * thread alone; the mutex guards just the owner pointer.
 */
#include "linkcheck/namelookup.h"

#include <QMutex>
#include <QPointer>

#include <netdb.h>
#include <sys/socket.h>
#include <thread>

namespace corvana {

// A look-up can outlast its owner (a resolver that does not answer): the thread reports only
// while the owner lives.
struct NameLookup::Shared
{
    QMutex mutex;
    NameLookup* owner = nullptr;
};

NameLookup::NameLookup(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

NameLookup::~NameLookup()
{
    // Waits for a thread that is posting its answer. Later ones find no owner, and Qt drops events
    // already posted to a destroyed object.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->owner = nullptr;
}

NameLookup::Answer NameLookup::lookUp(const QString& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (found)
        freeaddrinfo(found);
    if (error == 0)
        return Answer::Resolves;
    return error == EAI_NONAME ? Answer::NoSuchName : Answer::Failed;
}

void NameLookup::ask(const QString& host)
{
    if (const auto it = m_answers.constFind(host); it != m_answers.constEnd()) {
        const Answer answer = *it;
        // Queued even for a known answer, so that the signal does not arrive inside ask().
        QMetaObject::invokeMethod(
            this, [this, host, answer] { emit answered(host, answer); }, Qt::QueuedConnection);
        return;
    }
    if (m_asked.contains(host))
        return;
    m_asked.insert(host);
    m_queue.push_back(host);
    startNext();
}

void NameLookup::forget()
{
    // Running threads cannot be stopped, so their answers are told apart by the old number and
    // dropped.
    ++m_generation;
    m_asked.clear();
    m_answers.clear();
    m_queue.clear();
}

void NameLookup::startNext()
{
    while (m_running < MaxThreads && !m_queue.empty()) {
        const QString host = m_queue.front();
        m_queue.pop_front();
        ++m_running;
        std::thread([shared = m_shared, host, generation = m_generation] {
            const Answer answer = lookUp(host);
            // Held while posting, so the owner cannot be destroyed between the test and the call.
            QMutexLocker lock(&shared->mutex);
            if (NameLookup* owner = shared->owner) {
                QMetaObject::invokeMethod(
                    owner,
                    [owner, generation, host, answer] {
                        owner->onAnswer(generation, host, answer);
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
    }
}

void NameLookup::onAnswer(quint64 generation, const QString& host, Answer answer)
{
    // Counted down for outdated answers too, or their thread slots would be lost.
    --m_running;
    if (generation == m_generation) {
        m_answers.insert(host, answer);
        emit answered(host, answer);
    }
    startNext();
}

} // namespace corvana
