/*
 * Declares the Qt implementations of the file dialog, message box and help services. Each keeps
 * its parent window in a QPointer, set through setParentWindow, which becomes null when that
 * window is destroyed; whatever is opened afterwards has no parent.
 */
#pragma once

#include "services/services.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

namespace corvana {

// "Name|pattern|Name|pattern" as the file dialog's name filters.
QStringList NameFilters(const QString& filter);

class QtCommonDialog final : public CommonDialog
{
public:
    void setParentWindow(QWidget* parent) { m_parent = parent; }
    bool ShowOpen() override;
    bool ShowSave() override;

private:
    // Does the work of ShowOpen and ShowSave; save selects the accept mode, the default title and
    // the suffix handling.
    bool show(bool save);
    QPointer<QWidget> m_parent;
};

class QtMessageBoxes final : public MessageBoxes
{
public:
    void setParentWindow(QWidget* parent) { m_parent = parent; }
    void MsgBox(const QString& text) override;
    SaveChoice AskToSave(const QString& text, const QString& save) override;
    bool AskToProceed(const QString& text, const QString& action) override;
    bool AskToRestore(const QString& text) override;
    DuplicateAnswer AskDuplicates(DuplicateRule& rule,
                                  const std::function<QString(const DuplicateRule&)>& describe,
                                  bool newestOffered, bool folderOffered) override;

private:
    QPointer<QWidget> m_parent;
};

// The help document in a window of its own, opened at a topic's anchor.
class QtHelpViewer final : public HelpViewer
{
public:
    void setParentWindow(QWidget* parent) { m_parent = parent; }
    void ShowTopic(int topic) override;

private:
    QPointer<QWidget> m_parent;
    // Created by the first ShowTopic and owned by the parent window, if there is one.
    QPointer<QTextBrowser> m_browser;
};

} // namespace corvana
