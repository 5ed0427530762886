/*
 * Checks what saving leaves on disk when something odd lies at the target's name or when the write
 * fails. The tests fill a Sandbox, save, and then read back both the target and its bystanders,
 * such as the file a link points to. Backups and shortcut files must not be written through a
 * link, whereas SaveLinkList follows one the user chose. Checks that need changed permissions or
 * limits run inside InChild and come back as text, empty when all went well, which the test then
 * compares.
 */
#include "fakeprogress.h"
#include "output/linklist.h"
#include "output/shortcut.h"
#include "platform/savefile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

void Chmod(const QString& path, unsigned mode)
{
    // chmod sets these bits exactly, whatever the umask is.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void Symlink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

bool IsRegularFile(const QString& path)
{
    const QFileInfo info(path);
    // isFile() follows links and is true for a link to a regular file, so links have to be
    // excluded separately.
    return info.isFile() && !info.isSymLink();
}

// What lies at the backup's name before the copy, and what must be true afterwards.
enum class Planted { Nothing, OldBackup, LinkToOther, DanglingLink, Folder, Pipe };

struct BackupCase
{
    const char* name;
    Planted planted;
    bool written; // the backup now holds the document
};

class BackupCopy : public ::testing::TestWithParam<BackupCase>
{
};

TEST_P(BackupCopy, NeverWritesThroughALinkOrIntoAnOddFile)
{
    const BackupCase& c = GetParam();
    Sandbox box;
    const QString doc = box.path(QStringLiteral("doc.html"));
    const QString backup = doc + QStringLiteral(".backup");
    const QString other = box.path(QStringLiteral("other.txt"));
    WriteBytes(doc, "<a href=\"u\">t</a>\n");
    WriteBytes(other, "precious");
    switch (c.planted) {
    case Planted::Nothing:
        break;
    case Planted::OldBackup:
        // These 39 bytes are longer than the document's 18, so a copy written over them without
        // cutting the file would leave a tail of the old text.
        WriteBytes(backup, "an older, longer backup of the document");
        break;
    case Planted::LinkToOther:
        Symlink(other, backup);
        break;
    case Planted::DanglingLink:
        // The link's target does not exist. A copy that opened the link for writing would create
        // it, which the check for "made-by-us" below would notice.
        Symlink(box.path(QStringLiteral("made-by-us")), backup);
        break;
    case Planted::Folder:
        ASSERT_TRUE(QDir().mkpath(backup));
        break;
    case Planted::Pipe:
        // Opening a pipe for writing normally blocks until someone reads from it, so a copy that
        // simply opened this name would hang instead of failing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(backup).constData(), 0600), 0);
        break;
    }
    const Outcome outcome = CopyFileTo(doc, backup);
    EXPECT_EQ(outcome.ok, c.written) << outcome.error.toStdString();
    EXPECT_EQ(ReadBytes(other), "precious");
    EXPECT_FALSE(QFileInfo::exists(box.path(QStringLiteral("made-by-us"))));
    if (c.written) {
        EXPECT_TRUE(IsRegularFile(backup));
        EXPECT_EQ(ReadBytes(backup), ReadBytes(doc));
    } else {
        // A refusal must come with a reason, and the folder or pipe must not have been swapped for
        // a regular file.
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_FALSE(IsRegularFile(backup));
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(box.path())
                  .entryList(QDir::Files | QDir::Hidden | QDir::System)
                  .filter(QStringLiteral(".doc.html")),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupCopy,
                         ::testing::Values(BackupCase{"new", Planted::Nothing, true},
                                           BackupCase{"replaces_older", Planted::OldBackup, true},
                                           BackupCase{"link_to_another_file", Planted::LinkToOther,
                                                      true},
                                           BackupCase{"dangling_link", Planted::DanglingLink, true},
                                           BackupCase{"folder", Planted::Folder, false},
                                           BackupCase{"pipe", Planted::Pipe, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackupCopy, KeepsTheDocumentsPermissionBits)
{
    Sandbox box;
    const QString doc = box.path(QStringLiteral("doc.html"));
    const QString backup = doc + QStringLiteral(".backup");
    WriteBytes(doc, "private");
    // With the umask at 0 a file created with 0666 keeps all of those bits, so a copy that forgot
    // to set the mode shows up as too wide instead of being narrowed by chance.
    const mode_t umaskBefore = ::umask(0);
    // From the second round on, the backup of the round before is in the way with another mode, so
    // the result must follow the document and not the file it replaces.
    for (const unsigned mode : {0600u, 0640u, 0755u, 0444u}) {
        Chmod(doc, mode);
        ASSERT_TRUE(CopyFileTo(doc, backup).ok);
        EXPECT_EQ(ModeOf(backup), mode) << std::oct << mode;
    }
    // An older, wider backup is narrowed too.
    Chmod(backup, 0666);
    Chmod(doc, 0600);
    ASSERT_TRUE(CopyFileTo(doc, backup).ok);
    EXPECT_EQ(ModeOf(backup), 0600u);
    ::umask(umaskBefore);
}

// In a folder the user cannot write (as in a shared folder), an existing backup that can be
// written is rewritten in place; nothing new is created there and no link is followed.
TEST(BackupCopy, UnwritableFolderRewritesAnExistingBackupInPlace)
{
    Sandbox box;
    const QString folder = box.path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString doc = folder + QStringLiteral("/doc.html");
    const QString backup = doc + QStringLiteral(".backup");
    const QString lonely = folder + QStringLiteral("/lonely.html");
    const QString linked = folder + QStringLiteral("/linked.html");
    const QString other = box.path(QStringLiteral("other.txt"));
    WriteBytes(doc, "new text");
    WriteBytes(backup, "an older, longer backup of the document");
    WriteBytes(lonely, "no backup yet");
    WriteBytes(linked, "linked");
    WriteBytes(other, "precious");
    Symlink(other, linked + QStringLiteral(".backup"));
    // The backup starts wider than the document. Rewriting it in place must also bring its mode
    // down to the document's 0644, as checked at the end.
    Chmod(backup, 0666);
    Chmod(doc, 0644);
    // The folder is closed last, because the files and the link in it could not be created
    // afterwards.
    Chmod(folder, 0555);
    const std::string report = InChild([&] {
        // Permission bits do not hold root back, hence this call first. The probe after it makes
        // sure that the folder really refuses new files; without that, the refusals expected below
        // would prove nothing.
        ObeyFilePermissions();
        std::string failures;
        if (QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
            return std::string("the folder can still be written");
        if (const Outcome o = CopyFileTo(doc, backup); !o.ok)
            failures += "in place: " + o.error.toStdString() + "; ";
        if (CopyFileTo(lonely, lonely + QStringLiteral(".backup")).ok)
            failures += "a new backup was made in a read-only folder; ";
        // other.txt lies outside the closed folder, so the folder's mode does not protect it; the
        // copy itself has to refuse the link.
        if (CopyFileTo(linked, linked + QStringLiteral(".backup")).ok)
            failures += "wrote through a link; ";
        return failures;
    });
    // Opened again before the checks, so that the contents can be deleted afterwards.
    Chmod(folder, 0755);
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadBytes(backup), "new text");
    EXPECT_EQ(ModeOf(backup), 0644u);
    EXPECT_FALSE(QFileInfo::exists(lonely + QStringLiteral(".backup")));
    EXPECT_EQ(ReadBytes(other), "precious");
}

// Running out of memory half-way through the new contents is a failure like a full disk:
// said in words, the old file whole, nothing left beside it.
TEST(ReplaceFile, RunningOutOfMemoryLeavesTheOldFileWhole)
{
    Sandbox box;
    const QString path = box.path(QStringLiteral("links.txt"));
    WriteBytes(path, "old contents");
    // The callback throws after part of the contents has been written. ReplaceFile must catch the
    // exception, drop the half-written file and return the failure as an Outcome.
    const Outcome outcome = ReplaceFile(path, [](int fd) -> bool {
        WriteAll(fd, "half of the new");
        throw std::bad_alloc();
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, kNotEnoughMemoryToSave);
    EXPECT_EQ(ReadBytes(path), "old contents");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be seen.
    EXPECT_EQ(QDir(box.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"links.txt"});
}

TEST(ShortcutFile, APlantedLinkIsReplacedNotFollowed)
{
    Sandbox box;
    const QString shortcut = box.path(QStringLiteral("temper.url"));
    const QString other = box.path(QStringLiteral("other.txt"));
    WriteBytes(other, "precious");
    Symlink(other, shortcut);
    ASSERT_TRUE(WriteShortcutFile(shortcut, u"https://example.org/", TextEncoding::Utf8).ok);
    EXPECT_EQ(ReadBytes(other), "precious");
    EXPECT_TRUE(IsRegularFile(shortcut));
    // The name now holds a file of its own with just the bytes ShortcutFileBytes gives for the
    // same address and encoding.
    EXPECT_EQ(ReadBytes(shortcut), ShortcutFileBytes(u"https://example.org/", TextEncoding::Utf8));
}

// Unlike the program's own files, a list saved under a name the user chose as a link goes
// to the file it points to; a replaced list keeps its permissions.
TEST(SaveLinkList, ALinkTheUserChoseIsFollowedAndPermissionsKept)
{
    Sandbox box;
    const QString target = box.path(QStringLiteral("lists/links.txt"));
    const QString link = box.path(QStringLiteral("links.txt"));
    ASSERT_TRUE(QDir().mkpath(box.path(QStringLiteral("lists"))));
    WriteBytes(target, "old");
    Chmod(target, 0640);
    Symlink(target, link);
    const TextList urls = TextList::FromStrings({QStringLiteral("u")});
    RecordingProgress progress;
    // The same list serves as addresses and as titles, which is why "u" appears twice in the
    // expected line.
    ASSERT_TRUE(SaveLinkList(link, urls, urls, progress).ok);
    // Renaming a new file over the link itself would turn it into a regular file and leave the
    // target with its old text.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(target), "<A HREF=\"u\" > u</A><BR>\r\n\r\n");
    EXPECT_EQ(ModeOf(target), 0640u);
}

// A file-size limit makes writes fail with EFBIG, as a full disk fails with ENOSPC: the
// message names the cause and the old file stays whole.
TEST(SaveErrors, NameTheRealCauseAndKeepTheOldFile)
{
    Sandbox box;
    const QString list = box.path(QStringLiteral("links.txt"));
    const QString backup = box.path(QStringLiteral("doc.html.backup"));
    const QString doc = box.path(QStringLiteral("doc.html"));
    WriteBytes(list, "old list");
    WriteBytes(backup, "old backup");
    // Both saves must run into the limit of 65,536 bytes set below: this document has 200,000, and
    // the 20,000 addresses come to at least 21 characters each, over 420,000 in all.
    WriteBytes(doc, QByteArray(200000, 'x'));
    QStringList items;
    for (int i = 0; i < 20000; ++i)
        items << QStringLiteral("https://example.org/%1").arg(i);
    const TextList urls = TextList::FromStrings(items);
    const std::string report = InChild([&] {
        // The hard limit is lowered along with the soft one, and an ordinary process cannot raise
        // it again, so this belongs in the child. Passing the limit also raises SIGXFSZ, whose
        // default action ends the process; write() returns EFBIG only where that signal is
        // ignored, blocked or caught.
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("no limit");
        std::string failures;
        RecordingProgress progress;
        const Outcome saved = SaveLinkList(list, urls, urls, progress);
        // This is the C library's English text for EFBIG. A general "could not save" would fail
        // the check, and so would a save that claims success.
        if (saved.ok || saved.error != QStringLiteral("File too large"))
            failures += "save: '" + saved.error.toStdString() + "'; ";
        const Outcome copied = CopyFileTo(doc, backup);
        if (copied.ok || copied.error != QStringLiteral("File too large"))
            failures += "backup: '" + copied.error.toStdString() + "'; ";
        return failures;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadBytes(list), "old list");
    EXPECT_EQ(ReadBytes(backup), "old backup");
    // The list, the backup and the document make three; a fourth would be a temporary file left by
    // a failed save.
    EXPECT_EQ(QDir(box.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

} // namespace
