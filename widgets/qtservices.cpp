/*
 * Shows the application's file dialogs, message boxes, duplicates question and help window with Qt
 * widgets. Apart from the help window, each dialog lives on the stack, is run with exec() and
 * blocks its caller until answered. The file dialog takes its settings from the object's own
 * fields and writes the result back into them, while the boxes turn the button clicked into a
 * return value. The help window is built on first use, does not block, and is reused by later
 * calls.
 */
#include "widgets/qtservices.h"

#include "widgets/screenfit.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace corvana {

// Takes the parts two by two, so "Text|*.txt|All|*.*" gives "Text (*.txt)" and "All (*.*)". A last
// name without a pattern is dropped, and an empty filter gives an empty list.
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        const QString& pattern = parts[i + 1];
        // The dialog takes its patterns from the parentheses of a filter's name.
        const QString bracketed = u'(' + pattern + u')';
        // A name that already carries its pattern, as in "Text (*.txt)|*.txt", must not get it
        // twice.
        filters.append(name.endsWith(bracketed) ? name : name + u' ' + bracketed);
    }
    return filters;
}

namespace {

// "txt" for a filter whose one pattern is "*.txt", else empty.
QString FilterSuffix(const QString& filter)
{
    // Anchored at the end and limited to word characters, so neither "(*.*)" nor a list such as
    // "(*.htm *.html)" matches.
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const QRegularExpressionMatch match = single.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

bool QtCommonDialog::ShowOpen()
{
    return show(false);
}

bool QtCommonDialog::ShowSave()
{
    return show(true);
}

// Runs the dialog for both public calls. FileName and FilterIndex change only when a file was
// accepted; after a cancel they still hold what the caller set.
bool QtCommonDialog::show(bool save)
{
    const QString title = !DialogTitle.isEmpty() ? DialogTitle
                          : save                 ? QStringLiteral("Save As")
                                                 : QStringLiteral("Open");
    QFileDialog dialog(m_parent, title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open does not insist that the named file exist; the caller reports what it cannot read.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Without the flag an existing file's name is accepted with no question asked.
    if (!(Flags & kOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(Filter);
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1: 2 selects filters[1]. Zero and negative values select the first
    // filter, and so does an index past the end, through the default given to value().
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.value(std::max(FilterIndex, 1) - 1, filters.front()));
    QString suffix = DefaultExt;
    // Both ".txt" and "txt" are taken as "txt". A lone "." becomes empty, which also skips the
    // suffix handling below.
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (save && !suffix.isEmpty()) {
        // A name typed without an extension takes the one of the file type chosen.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& chosen) {
                             // A type with several patterns or "*.*" yields no suffix, and the one
                             // set before stays in force.
                             const QString ext = FilterSuffix(chosen);
                             if (!ext.isEmpty())
                                 dialog.setDefaultSuffix(ext);
                         });
    }
    // The offered name is split because the dialog takes folder and file separately. A relative
    // name is resolved against the current directory.
    if (!FileName.isEmpty()) {
        const QFileInfo offered(FileName);
        dialog.setDirectory(offered.absolutePath());
        dialog.selectFile(offered.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    // Back to counting from 1. A filter that is not in the list gives -1 + 1 = 0, which the next
    // step raises to 1; the same happens when there are no filters.
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (FilterIndex < 1)
        FilterIndex = 1;
    return true;
}

void QtMessageBoxes::MsgBox(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, text, QMessageBox::Ok, m_parent);
    // Names and addresses from documents are shown as they stand, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Offers three ways out. The answer is found by comparing clickedButton() with the pointers kept
// here, which stay valid as long as the box that owns them.
SaveChoice QtMessageBoxes::AskToSave(const QString& text, const QString& saveCaption)
{
    QMessageBox box(QMessageBox::Warning, kAppTitle, text, QMessageBox::NoButton, m_parent);
    QPushButton* save = box.addButton(saveCaption, QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Esc and the window's close button count as Cancel, so dismissing the question never discards
    // anything.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveChoice::Save;
    if (box.clickedButton() == discard)
        return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

// True only when the action button was clicked. Enter chooses it by default; Esc and closing the
// box give false.
bool QtMessageBoxes::AskToProceed(const QString& text, const QString& action)
{
    QMessageBox box(QMessageBox::Question, kAppTitle, text, QMessageBox::NoButton, m_parent);
    // Names from the browser's store are shown as they stand, never as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* go = box.addButton(action, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}

bool QtMessageBoxes::AskToRestore(const QString& text)
{
    QMessageBox box(QMessageBox::Question, kAppTitle, text, QMessageBox::NoButton, m_parent);
    QPushButton* restore = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::RejectRole);
    box.setDefaultButton(restore);
    // With only two answers, dismissing the box counts as Discard: the caller gets false either
    // way.
    box.setEscapeButton(discard);
    box.exec();
    return box.clickedButton() == restore;
}

// Lets the user choose what counts as a copy and which copy to keep, with a summary from describe
// that follows each click. rule is both input and output: it sets the buttons at the start and is
// rewritten by read(), so it holds the last selection even when the answer is Cancel.
DuplicateAnswer
QtMessageBoxes::AskDuplicates(DuplicateRule& rule,
                              const std::function<QString(const DuplicateRule&)>& describe,
                              bool newestOffered, bool folderOffered)
{
    QDialog dialog(m_parent);
    dialog.setWindowTitle(kAppTitle);
    auto* layout = new QVBoxLayout(&dialog);
    // Builds a titled box of radio buttons with ids 0, 1, 2 in caption order. Those ids are cast
    // to and from DuplicateRule::Keep below, so the captions must stay in the order of that enum's
    // values.
    auto group = [&](const QString& title, std::initializer_list<QString> captions) {
        auto* box = new QGroupBox(title, &dialog);
        auto* inner = new QVBoxLayout(box);
        auto* buttons = new QButtonGroup(box);
        int id = 0;
        for (const QString& caption : captions) {
            auto* button = new QRadioButton(caption, box);
            inner->addWidget(button);
            buttons->addButton(button, id++);
        }
        layout->addWidget(box);
        return buttons;
    };
    QButtonGroup* likeness =
        group(QStringLiteral("Treat as copies"),
              {QStringLiteral("the &same address"), QStringLiteral("also s&imilar addresses")});
    QButtonGroup* keep = group(QStringLiteral("Keep"),
                               {QStringLiteral("the &first copy in the document"),
                                QStringLiteral("the copy added &last"),
                                QStringLiteral("the copy in the folder &chosen in the tree")});
    // The choices for the last added copy and the chosen folder are greyed out when the caller
    // cannot offer them.
    keep->button(1)->setEnabled(newestOffered);
    keep->button(2)->setEnabled(folderOffered);
    likeness->button(rule.similar ? 1 : 0)->setChecked(true);
    keep->button(static_cast<int>(rule.keep))->setChecked(true);
    // The rule passed in may name a choice that is disabled this time; the first copy, which is
    // always enabled, then takes its place.
    if (!keep->checkedButton()->isEnabled())
        keep->button(0)->setChecked(true);
    auto* summary = new QLabel(&dialog);
    layout->addWidget(summary);
    auto* buttons = new QDialogButtonBox(&dialog);
    // A button with ActionRole does not make the button box emit accepted, so it needs a click
    // handler of its own to close the dialog.
    QPushButton* show =
        buttons->addButton(QStringLiteral("&Show Them"), QDialogButtonBox::ActionRole);
    QPushButton* remove =
        buttons->addButton(QStringLiteral("&Remove"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    remove->setDefault(true);
    layout->addWidget(buttons);
    // Copies the state of the buttons into rule and refreshes the summary from it, so that the
    // text describes the rule the caller will get.
    auto read = [&] {
        rule.similar = likeness->checkedId() == 1;
        rule.keep = static_cast<DuplicateRule::Keep>(keep->checkedId());
        summary->setText(describe(rule));
    };
    // Fills the summary before the dialog appears and carries a fallback made above into rule.
    read();
    QObject::connect(likeness, &QButtonGroup::idClicked, &dialog, read);
    QObject::connect(keep, &QButtonGroup::idClicked, &dialog, read);
    // Only the two handlers below change this, so Cancel, Esc and closing the window all leave it
    // at Cancel.
    DuplicateAnswer answer = DuplicateAnswer::Cancel;
    QObject::connect(show, &QPushButton::clicked, &dialog, [&] {
        answer = DuplicateAnswer::Show;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        answer = DuplicateAnswer::Remove;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
    // Takes the final state of the buttons however the dialog was closed.
    read();
    return answer;
}

namespace {

// Esc closes a window, as it closes a dialog.
class CloseOnEscape final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            // The cast holds only because the filter is installed on a widget; it must not be
            // installed on other kinds of object. Returning true keeps the key from being handled
            // again by the closed window.
            static_cast<QWidget*>(watched)->close();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Opens the help at a topic, reusing the window if there is one. Closing merely hides it, so a
// later call shows the same browser again; the QPointer is null before the first call and after
// the browser was destroyed with its parent.
void QtHelpViewer::ShowTopic(int topic)
{
    if (!m_browser) {
        m_browser = new QTextBrowser(m_parent);
        // A widget with a parent would be drawn inside it; this flag makes it a window of its own
        // that the parent still owns.
        m_browser->setWindowFlag(Qt::Window);
        m_browser->setObjectName(QStringLiteral("HelpWindow"));
        m_browser->setWindowTitle(QStringLiteral("Corvana Help"));
        m_browser->setOpenExternalLinks(true);
        SizeWindow(*m_browser, QSize(560, 480));
        // The filter is a child of the browser and is deleted with it.
        m_browser->installEventFilter(new CloseOnEscape(m_browser));
    }
    // Topic 12 leads to the anchor "#topic12" in the built-in document.
    m_browser->setSource(QUrl(QStringLiteral("qrc:/help/corvana.html#topic%1").arg(topic)));
    m_browser->show();
    // The window may already be open behind others, where show() alone changes nothing.
    m_browser->raise();
    m_browser->activateWindow();
}

} // namespace corvana
