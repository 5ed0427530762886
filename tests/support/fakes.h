#pragma once

#include "fakeservices.h"
#include "paintcounter.h"
#include "testsupport.h"
#include "ui/vexilfrm.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace corvana::test {

// A window's title as the desktop shows it: Qt's "[*]" placeholder is "*" while the window is
// modified and nothing otherwise; "[*][*]" is a "[*]" of the title's own.
inline QString ShownTitle(const QWidget& w)
{
    const QString raw = w.windowTitle();
    QString shown;
    for (qsizetype i = 0; i < raw.size();) {
        if (raw.mid(i, 6) == QStringLiteral("[*][*]")) {
            shown += QStringLiteral("[*]");
            i += 6;
        } else if (raw.mid(i, 3) == QStringLiteral("[*]")) {
            shown += w.isWindowModified() ? QStringLiteral("*") : QString();
            i += 3;
        } else {
            shown += raw[i++];
        }
    }
    return shown;
}

// Chooses a menu item as the user would: through the window's action of that name, which must
// be there and enabled.
inline void Trigger(QWidget& window, const char* name)
{
    auto* action = window.findChild<QAction*>(QLatin1String(name));
    if (!action) {
        ADD_FAILURE() << "no menu item " << name;
        return;
    }
    if (!action->isEnabled()) {
        ADD_FAILURE() << "the menu item " << name << " is disabled";
        return;
    }
    action->trigger();
}

// A main window in a throwaway program directory, with fake services.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(box.path(QStringLiteral("app"))));
        InitSettingsPath(box.path(QStringLiteral("app")));
    }

    VEXILfrm& window()
    {
        if (!m_window)
            m_window = std::make_unique<VEXILfrm>(Services{dialog, messages, ole, help, settings});
        return *m_window;
    }
    // Starts the program as Main does: the window is shown and its load sequence runs.
    VEXILfrm& start()
    {
        window().Show();
        return window();
    }
    // A restart: a new window over the same program directory.
    VEXILfrm& restart()
    {
        m_window.reset();
        dialog.FileName.clear();
        return start();
    }
    // The window goes as at the program's end: closed, then destroyed with all it holds.
    void closeWindow()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
    }
    // Opens bytes as a user would: a file in the sandbox, chosen in the Open dialog.
    QString openDocument(const QByteArray& bytes, const QString& name = QStringLiteral("doc.htm"))
    {
        const QString path = box.path(name);
        PutFile(path, bytes);
        dialog.choose(path);
        Trigger(window(), "mnu_open");
        return path;
    }
    QStringList urls() { return window().List1(0).Items().toStringList(); }
    QStringList titles() { return window().List1(1).Items().toStringList(); }

    Sandbox box;
    FakeDialog dialog;
    FakeMessages messages;
    FakeOle ole;
    FakeHelp help;
    IniSettings settings;

private:
    std::unique_ptr<VEXILfrm> m_window;
};

} // namespace corvana::test
