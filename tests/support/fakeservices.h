#pragma once

#include "services/services.h"
#include "settings/settings.h"

#include <QFile>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvana::test {

// Where a fake says that it was asked something nobody scripted: a failure in the tests, a
// line on stderr in a program that drives the window.
void ReportUnscripted(const std::string& what);
void SetUnscriptedReport(std::function<void(const std::string&)> report);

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
    std::optional<QString> always;              // the answer once the scripted ones are used up
    int pickedFilter = 0;                       // the file type the user picks, 0 = as offered
    std::vector<Shown> shown;

    void choose(const QString& name) { answers.emplace_back(name); }
    void cancel() { answers.emplace_back(std::nullopt); }
    bool ShowOpen() override { return answer(false); }
    bool ShowSave() override { return answer(true); }

private:
    bool answer(bool save);
};

class FakeMessages final : public MessageBoxes
{
public:
    bool echo = false; // each text on stderr too
    std::vector<QString> texts;
    std::vector<QString> questions;
    std::deque<SaveChoice> choices; // the answers to AskToSave, in turn
    std::vector<QString> restoreQuestions;
    std::deque<bool> restores; // the answers to AskToRestore (true: Restore), in turn
    std::vector<QString> saveCaptions; // the save button of each AskToSave
    std::vector<QString> proceedQuestions;
    std::vector<QString> proceedActions;
    std::deque<bool> proceeds; // the answers to AskToProceed (true: the action), in turn
    void MsgBox(const QString& text) override;
    SaveChoice AskToSave(const QString& text, const QString& save) override;
    bool AskToProceed(const QString& text, const QString& action) override;
    bool AskToRestore(const QString& text) override;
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
                                  bool newestOffered, bool folderOffered) override;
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

// All that a window needs from its surroundings; the settings are the real per-user ones,
// wherever InitSettingsPath put them.
struct FakeServices
{
    FakeDialog dialog;
    FakeMessages messages;
    FakeOle ole;
    FakeHelp help;
    IniSettings settings;

    Services all() { return {dialog, messages, ole, help, settings}; }
};

} // namespace corvana::test
