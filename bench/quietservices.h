#pragma once

#include "services/services.h"

#include <QStringList>
#include <cstdio>

namespace corvana::bench {

// Services for a window driven by a program rather than a user: the dialog answers with a
// set name, messages are kept (and echoed to stderr), nothing is opened or shown.
class AnsweringDialog final : public CommonDialog
{
public:
    QString answer;
    bool ShowOpen() override { return take(); }
    bool ShowSave() override { return take(); }

private:
    bool take()
    {
        FileName = answer;
        return true;
    }
};

class KeptMessages final : public MessageBoxes
{
public:
    QStringList texts;
    void MsgBox(const QString& text) override
    {
        texts << text;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    SaveChoice AskToSave(const QString& text, const QString&) override
    {
        texts << text;
        return SaveChoice::Cancel; // a benchmark never drops work it did not mean to
    }
    bool AskToProceed(const QString& text, const QString&) override
    {
        texts << text;
        return true; // a benchmark asks only what it means to time
    }
    bool AskToRestore(const QString& text) override
    {
        texts << text;
        return false;
    }
    DuplicateAnswer AskDuplicates(DuplicateRule&,
                                  const std::function<QString(const DuplicateRule&)>&, bool,
                                  bool) override
    {
        return DuplicateAnswer::Cancel;
    }
};

class NoOle final : public OleContainer
{
public:
    int CreateLink(const QString&) override { return 0; }
    int DoVerb() override { return 0; }
};

class NoHelp final : public HelpViewer
{
public:
    void ShowTopic(int) override {}
};

} // namespace corvana::bench
