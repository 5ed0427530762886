#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace corvana::test {

QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
QString Fixture(const QString& name);

// A fresh directory for each test, with the per-user data directory redirected into it.
class Sandbox
{
public:
    Sandbox();
    QString path(const QString& name = {}) const;

private:
    QTemporaryDir m_dir;
};

} // namespace corvana::test
