#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>

namespace corvana {

// Asks the system resolver about a host name that curl could not resolve, to tell a name that
// does not exist from a resolver that failed for now: curl reports both the same way. Look-ups
// run on a few threads of their own and answer through answered() on the owner's thread.
class NameLookup final : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        NoSuchName, // the resolver says the name does not exist
        Failed,     // the resolver failed or did not answer: maybe next time
        Resolves,   // it resolves now
    };

    explicit NameLookup(QObject* parent = nullptr);
    ~NameLookup() override;

    // answered(host, ...) follows; one look-up per host until forget().
    void ask(const QString& host);
    void forget();

    static Answer lookUp(const QString& host); // blocks

    static constexpr int MaxThreads = 4;

signals:
    void answered(const QString& host, corvana::NameLookup::Answer answer);

private:
    struct Shared;
    void startNext();
    void onAnswer(quint64 generation, const QString& host, Answer answer);

    std::shared_ptr<Shared> m_shared;
    QSet<QString> m_asked; // asked in this check, answered or not
    QHash<QString, Answer> m_answers;
    std::deque<QString> m_queue;
    int m_running = 0;
    quint64 m_generation = 0;
};

} // namespace corvana
