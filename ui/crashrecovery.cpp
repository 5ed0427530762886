/*
 * Decides when the recovery file of unsaved removals is thrown away and when it is kept. An
 * allowed close or logout discards it; an ending signal, or a logout that may not ask, flushes it
 * instead. m_endAgreed carries the logout's answer over to a close that follows, so the user is
 * not asked twice, until the list changes or another is opened.
 */
#include "ui/crashrecovery.h"

#include "platform/endsignals.h"
#include "session/documentsession.h"
#include "ui/vexilfrm.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace corvana {

CrashRecovery::CrashRecovery(VEXILfrm& window, DocumentSession& session, MessageBoxes& messages,
                             const QString& folder)
    : QObject(&window), m_window(window), m_session(session),
      m_keeper(new RecoveryKeeper(session, messages, folder, this))
{
    // Any change after the logout's answer asks again.
    connect(&session.table(), &LinkTableModel::countsChanged, this,
            [this] { m_endAgreed = false; });
    connect(&session, &DocumentSession::opened, this, [this] { m_endAgreed = false; });
}

bool CrashRecovery::MayClose()
{
    if (!m_endAgreed && !m_window.MayDropChanges(QStringLiteral("closing")))
        return false;
    m_keeper->discard();
    return true;
}

bool CrashRecovery::MayEndSession()
{
    if (!m_window.MayDropChanges(QStringLiteral("closing")))
        return false;
    m_keeper->discard();
    m_endAgreed = true;
    return true;
}

void CrashRecovery::WatchSessionEnd()
{
    auto* ends = new EndSignals(this);
    connect(ends, &EndSignals::received, this, [this](int signal) {
        m_keeper->flush();
        EndSignals::EndBy(signal);
    });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!m_session.isChanged())
            return;
        // Without leave to ask, the recovery file keeps the removals for the next start.
        if (!manager.allowsInteraction()) {
            m_keeper->flush();
            return;
        }
        // The question comes while the session manager grants interaction; release() gives that
        // back, whatever the answer, before a refusal cancels the logout.
        const bool may = MayEndSession();
        manager.release();
        if (!may)
            manager.cancel();
    });
}

} // namespace corvana
