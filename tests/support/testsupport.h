#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace corvana::test {

QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
// The same, making the folders on the way first.
void PutFile(const QString& path, const QByteArray& bytes);
QString Fixture(const QString& name);
// The permission bits of a file that must be there (a link's own, not its target's).
unsigned ModeOf(const QString& path);
// An HTML page of links: "https://s<i>.example/" titled "Link <i>", one a line.
QByteArray LinksDocument(int links);

// Runs body in a forked child, for process-wide limits and dropped privileges, and returns
// what it reported: empty when all went well, otherwise its failures or how it ended.
std::string InChild(const std::function<std::string()>& body);

// Makes this process obey file permissions as an ordinary user does, even as root (CI runs
// as root). Only for a child process.
void ObeyFilePermissions();

// The tables of a Firefox places database that bookmarks use, as Firefox lays them out.
extern const char* const kPlacesTables;

// A Firefox places database with two folders and four bookmarks (guids "guidA_______" to
// "guidD_______", "B" in the menu's folder "Work"), as Firefox lays it out.
void MakePlaces(const QString& path, int schema = 78);

// Runs SQL on the database at path, as a browser changing its store does.
void ExecSql(const QString& path, const QByteArray& sql);

// A fresh directory for each test, with the per-user folders redirected into it.
class Sandbox
{
public:
    Sandbox();
    QString path(const QString& name = {}) const;

private:
    QTemporaryDir m_dir;
};

} // namespace corvana::test
