/*
 * Shared helpers for the tests: whole-file reads and writes that record a test failure when the
 * file cannot be opened, a forked child whose report comes back through a pipe, and a temporary
 * folder that takes the place of the per-user ones. A Sandbox changes the environment of the whole
 * process and does not put it back, so it must exist before the tested code looks up those
 * folders.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvana::test {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

// ASSERT_ leaves only this function: after a failure the calling test runs on unless it checks for
// that itself.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString Fixture(const QString& name)
{
    return QStringLiteral(CORVANA_FIXTURES) + u'/' + name;
}

std::string InChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        // A pipe may take only part of a long report, so the rest is offered again from where the
        // last write stopped.
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char chunk[4096];
    // Reading ends only when no write end is open, hence the close just before. It also comes
    // ahead of waitpid: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that dies before reporting must not look like success, which is an empty string.
    if (WIFSIGNALED(status))
        report += " (the child was ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the child failed)";
    return report;
}

void ObeyFilePermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // Version 3 keeps the capabilities in two 32-bit words. These three are numbers 1, 2 and 3, so
    // bits 1 to 3 of word 0 are cleared.
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    ::syscall(SYS_capset, &header, data);
}

Sandbox::Sandbox()
{
    EXPECT_TRUE(m_dir.isValid());
    for (const char* folder : {"userdata", "userconfig", "usercache"})
        QDir(m_dir.path()).mkpath(QLatin1String(folder));
    qputenv("XDG_DATA_HOME", path(QStringLiteral("userdata")).toUtf8());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("userconfig")).toUtf8());
    qputenv("XDG_CACHE_HOME", path(QStringLiteral("usercache")).toUtf8());
}

QString Sandbox::path(const QString& name) const
{
    return name.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + name;
}

} // namespace corvana::test
