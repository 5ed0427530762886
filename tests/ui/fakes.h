#pragma once

#include "services/services.h"
#include "settings/settings.h"
#include "testsupport.h"
#include "ui/vexilfrm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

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

// Answers the file dialog as a user would: pick or type a name, or cancel.
class FakeDialog final : public CommonDialog
{
public:
    struct Shown
    {
        bool save;
        QString DefaultExt, FileName, Filter;
        int FilterIndex, Flags;
        QString DialogTitle;
    };
    std::deque<std::optional<QString>> answers; // nullopt = Cancel
    int pickedFilter = 0;                       // the file type the user picks, 0 = as offered
    std::vector<Shown> shown;

    void choose(const QString& name) { answers.emplace_back(name); }
    void cancel() { answers.emplace_back(std::nullopt); }
    bool ShowOpen() override { return answer(false); }
    bool ShowSave() override { return answer(true); }

private:
    bool answer(bool save)
    {
        shown.push_back({save, DefaultExt, FileName, Filter, FilterIndex, Flags, DialogTitle});
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog was shown without a scripted answer";
            return false;
        }
        const auto a = answers.front();
        answers.pop_front();
        if (!a)
            return false;
        FileName = *a;
        if (pickedFilter)
            FilterIndex = pickedFilter;
        return true;
    }
};

class FakeMessages final : public MessageBoxes
{
public:
    std::vector<QString> texts;
    std::vector<QString> questions;
    std::deque<SaveChoice> choices; // the answers to AskToSave, in turn
    std::vector<QString> restoreQuestions;
    std::deque<bool> restores; // the answers to AskToRestore (true: Restore), in turn
    void MsgBox(const QString& text) override { texts.push_back(text); }
    std::vector<QString> saveCaptions; // the save button of each AskToSave
    std::vector<QString> proceedQuestions;
    std::vector<QString> proceedActions;
    std::deque<bool> proceeds; // the answers to AskToProceed (true: the action), in turn
    SaveChoice AskToSave(const QString& text, const QString& save) override
    {
        questions.push_back(text);
        saveCaptions.push_back(save);
        if (choices.empty()) {
            ADD_FAILURE() << "asked without a scripted answer: " << text.toStdString();
            return SaveChoice::Cancel;
        }
        const SaveChoice choice = choices.front();
        choices.pop_front();
        return choice;
    }
    bool AskToProceed(const QString& text, const QString& action) override
    {
        proceedQuestions.push_back(text);
        proceedActions.push_back(action);
        if (proceeds.empty()) {
            ADD_FAILURE() << "asked without a scripted answer: " << text.toStdString();
            return false;
        }
        const bool proceed = proceeds.front();
        proceeds.pop_front();
        return proceed;
    }
    bool AskToRestore(const QString& text) override
    {
        restoreQuestions.push_back(text);
        if (restores.empty()) {
            ADD_FAILURE() << "asked without a scripted answer: " << text.toStdString();
            return false;
        }
        const bool restore = restores.front();
        restores.pop_front();
        return restore;
    }
    // Remove Duplicate Links...: each answer sets the rule, then what it said is recorded.
    struct DuplicatesReply
    {
        DuplicateRule rule;
        DuplicateAnswer answer;
    };
    std::deque<DuplicatesReply> duplicateReplies;
    std::vector<QString> duplicateTexts;                // what the dialog said of the rule answered
    std::vector<std::pair<bool, bool>> duplicateOffers; // newest, folder
    DuplicateAnswer AskDuplicates(DuplicateRule& rule,
                                  const std::function<QString(const DuplicateRule&)>& describe,
                                  bool newestOffered, bool folderOffered) override
    {
        duplicateOffers.emplace_back(newestOffered, folderOffered);
        if (duplicateReplies.empty()) {
            ADD_FAILURE() << "the duplicates dialog opened without a scripted answer";
            return DuplicateAnswer::Cancel;
        }
        const DuplicatesReply reply = duplicateReplies.front();
        duplicateReplies.pop_front();
        rule = reply.rule;
        duplicateTexts.push_back(describe(rule));
        return reply.answer;
    }
};

// Records what it was asked to open and fails with scripted error numbers.
class FakeOle final : public OleContainer
{
public:
    int createError = 0;
    int verbError = 0;
    std::vector<QString> files;
    std::vector<QByteArray> contents; // the shortcut file as it was when opened
    int verbs = 0;

    int CreateLink(const QString& sourceFile) override
    {
        files.push_back(sourceFile);
        QFile f(sourceFile);
        contents.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        return createError;
    }
    int DoVerb() override
    {
        ++verbs;
        return verbError;
    }
};

class FakeHelp final : public HelpViewer
{
public:
    std::vector<int> topics;
    void ShowTopic(int topic) override { topics.push_back(topic); }
};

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
