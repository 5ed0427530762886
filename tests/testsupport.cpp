#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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

Sandbox::Sandbox()
{
    EXPECT_TRUE(m_dir.isValid());
    QDir(m_dir.path()).mkpath(QStringLiteral("userdata"));
    qputenv("XDG_DATA_HOME", path(QStringLiteral("userdata")).toUtf8());
}

QString Sandbox::path(const QString& name) const
{
    return name.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + name;
}

} // namespace corvana::test
