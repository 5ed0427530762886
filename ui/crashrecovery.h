#pragma once

#include "session/recoveryfile.h"

#include <QObject>

namespace corvana {

class DocumentSession;
class VEXILfrm;

// The window's side of keeping unsaved removals through a crash: the recovery file and the
// question at the next opening (RecoveryKeeper), a clean close that removes the file, the
// desktop's logout asking first as Exit does, and SIGTERM ending the program with the file
// kept.
class CrashRecovery final : public QObject
{
public:
    CrashRecovery(VEXILfrm& window, DocumentSession& session, MessageBoxes& messages,
                  const QString& folder = RecoveryFolder());

    RecoveryKeeper& Keeper() { return *m_keeper; }
    // Whether the window may close: asks as Exit does, unless the logout already had the
    // answer for this list. A close allowed removes the recovery file.
    bool MayClose();
    // The desktop session is ending: the same question; false cancels the logout.
    bool MayEndSession();
    // For the real program: the logout's commit-data request asks first, and SIGTERM,
    // SIGHUP and SIGINT end the program at once, the unsaved removals written down first.
    void WatchSessionEnd();

private:
    VEXILfrm& m_window;
    DocumentSession& m_session;
    RecoveryKeeper* m_keeper;
    bool m_endAgreed = false; // the logout's question was answered for the list as it is
};

} // namespace corvana
