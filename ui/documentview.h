#pragma once

#include <QString>
#include <memory>

namespace corvana {

class ProgressDisplay;

// What the window's commands show the user through: the caption, the progress display, the
// status line and the window's picture. The main window is one; the commands never reach
// further into it.
class DocumentView
{
public:
    virtual ~DocumentView() = default;
    // The document name the caption shows after "Corvana-".
    virtual QString CaptionName() const = 0;
    virtual void SetCaption(const QString& documentName) = 0;
    virtual std::unique_ptr<ProgressDisplay> windowProgress() = 0;
    // The status line: message for timeoutMs (0: until the next one), or nothing.
    virtual void ShowStatus(const QString& message, int timeoutMs = 0) = 0;
    // Paints now: a dialog's picture is not left on the window while a long step runs.
    virtual void RepaintNow() = 0;

protected:
    DocumentView() = default;
    DocumentView(const DocumentView&) = default;
    DocumentView& operator=(const DocumentView&) = default;
};

} // namespace corvana
