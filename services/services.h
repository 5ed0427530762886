#pragma once

#include "platform/textcodec.h"

#include <QString>
#include <functional>
#include <optional>

namespace corvana {

// The file dialog the window keeps for Open and Save. The window sets the properties
// before each use; the dialog reads them and leaves the chosen name in FileName.
class CommonDialog
{
public:
    virtual ~CommonDialog() = default;

    QString DefaultExt;  // with its leading period, or empty
    QString FileName;    // offered first, and the name chosen
    QString Filter;      // "Name|pattern|Name|pattern..."
    int FilterIndex = 1; // 1 is the first file type
    int Flags = 0;
    QString DialogTitle; // empty: the dialog's own ("Open", "Save As")

    // False when the user cancelled; FileName is then unchanged.
    virtual bool ShowOpen() = 0;
    virtual bool ShowSave() = 0;
};

inline constexpr int kOverwritePrompt = 2;

enum class SaveChoice { Save, Discard, Cancel };

// What Remove Duplicate Links... asks: which entries count as copies of one link, and which
// copy of each stays.
struct DuplicateRule
{
    enum class Keep { First, Newest, InFolder };
    bool similar = false; // also near copies, not only the same address
    Keep keep = Keep::First;
};

enum class DuplicateAnswer { Remove, Show, Cancel };

// Plain message boxes with the program's title.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual void MsgBox(const QString& text) = 0;
    // The question before unsaved work would be dropped: save (its caption "&Save...", or
    // "&Write Back..." for a browser's list), "&Discard" and "Cancel" (also Esc and closing
    // the box).
    virtual SaveChoice AskToSave(const QString& text, const QString& save) = 0;
    // A question before a step that is not undone here: action (the default button, its
    // caption) or "Cancel" (also Esc and closing the box). True for action.
    virtual bool AskToProceed(const QString& text, const QString& action) = 0;
    // The question after an unsaved list was lost with the program: "&Restore" (the default)
    // and "&Discard" (also Esc and closing the box). True for Restore.
    virtual bool AskToRestore(const QString& text) = 0;
    // Remove Duplicate Links...: the rule as preset, left as the user chose it; describe
    // says what a rule removes ("Removes 4,079 copies of 2,950 addresses"); the keep rules
    // Newest and InFolder can be chosen only where offered.
    virtual DuplicateAnswer
    AskDuplicates(DuplicateRule& rule, const std::function<QString(const DuplicateRule&)>& describe,
                  bool newestOffered, bool folderOffered) = 0;
};

inline const QString kAppTitle = QStringLiteral("CORVANA");

// Opens a file with the application associated with it. Each step returns an error
// number, 0 for success.
class OleContainer
{
public:
    virtual ~OleContainer() = default;
    // The encoding of the text in the next source file (the document's, for a URL written
    // as the document holds it); unset, the file's own bytes decide.
    std::optional<TextEncoding> SourceEncoding;
    virtual int CreateLink(const QString& sourceFile) = 0;
    virtual int DoVerb() = 0;
};

namespace oleerror {
inline constexpr int kFileNotFound = 53;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kNoObject = 31004;
inline constexpr int kNoAssociatedApplication = 31031;
inline constexpr int kNoAddress = 380;      // the link holds nothing that can be opened
inline constexpr int kAddressTooLong = 381; // longer than the system passes to a program
} // namespace oleerror

// The settings the windows read and write: the document opened last and the folder where
// the shortcut file goes.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    // The name stored, or empty when none is.
    virtual QString LastDocument() = 0;
    // What to tell the user when the name cannot be remembered, or nothing.
    virtual QString RememberDocument(const QString& name) = 0;
    virtual QString ShortcutFolder() = 0;
    // The per-user folder for what can be made again (the link check's results).
    virtual QString CacheFolder() = 0;
    // How many requests a link check makes at once (CheckConnections, 1-256).
    virtual int CheckConnections() { return 64; }
    // Whether the window shows the folder tree; off until the user turns it on.
    virtual bool ShowsFolders() = 0;
    virtual void SetShowsFolders(bool on) = 0;
};

class HelpViewer
{
public:
    virtual ~HelpViewer() = default;
    virtual void ShowTopic(int topic) = 0;
};

// What the main window and its commands need from its surroundings; tests pass fakes.
struct Services
{
    CommonDialog& dialog;
    MessageBoxes& messages;
    OleContainer& ole;
    HelpViewer& help;
    SettingsStore& settings;
};

} // namespace corvana
