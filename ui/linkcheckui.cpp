#include "ui/linkcheckui.h"

#include "extract/charrefs.h"
#include "widgets/listbox.h"

#include <QHelpEvent>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace corvana {

namespace {

// Draws each title with its row's mark in front; the titles themselves stay as they are.
class MarkDelegate final : public QStyledItemDelegate
{
public:
    MarkDelegate(const LinkCheckUi& ui, QObject* parent) : QStyledItemDelegate(parent), m_ui(ui) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString mark = m_ui.rowMark(index.row());
        if (!mark.isEmpty())
            option->text = mark + QLatin1Char(' ') + option->text;
    }

private:
    const LinkCheckUi& m_ui;
};

} // namespace

LinkCheckUi::LinkCheckUi(QWidget& window, ListBox& urls, ListBox& titles,
                         std::unique_ptr<ProgressDisplay> progress)
    : QObject(&window), m_urls(urls), m_titles(titles), m_display(std::move(progress)),
      m_checker(new LinkChecker(LinkCheckOptions::fromEnvironment(), this)),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), &window))
{
    // The document's "&amp;" in an address stands for "&", as a browser reads it.
    m_checker->setAddressOf([](const QString& text) { return DecodeCharacterReferences(text); });
    m_escape->setObjectName(QStringLiteral("CheckLinksEscape"));
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, m_checker, &LinkChecker::cancel);
    connect(m_checker, &LinkChecker::progress, this, &LinkCheckUi::onProgress);
    connect(m_checker, &LinkChecker::finished, this, &LinkCheckUi::onFinished);
    // Marks appear as results come in; the view coalesces the repaints.
    connect(m_checker, &LinkChecker::linkChecked, m_titles.viewport(),
            qOverload<>(&QWidget::update));
    m_titles.setItemDelegate(new MarkDelegate(*this, &m_titles));
    m_viewport = m_titles.viewport();
    m_titles.viewport()->installEventFilter(this);
}

LinkCheckUi::~LinkCheckUi() = default;

void LinkCheckUi::mnuCheckLinks_Click()
{
    if (m_checker->isRunning()) {
        m_checker->cancel();
        return;
    }
    m_percent = std::make_unique<PercentProgress>(*m_display, QStringLiteral("Checking: "));
    m_display->begin();
    m_escape->setEnabled(true);
    m_checker->start(m_urls.Items().toStringList());
    m_titles.viewport()->update();
}

void LinkCheckUi::clear()
{
    m_checker->clear();
    m_titles.viewport()->update();
}

void LinkCheckUi::onProgress(qint64 done, qint64 total)
{
    if (!m_percent)
        return;
    m_percent->show(total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total)
                              : 100.0);
    m_display->refresh();
}

void LinkCheckUi::onFinished()
{
    m_escape->setEnabled(false);
    m_percent.reset();
    m_display->end();
    m_titles.viewport()->update();
}

QString LinkCheckUi::rowMark(qsizetype row) const
{
    if (row < 0 || row >= m_urls.ListCount())
        return {};
    return StateMark(m_checker->state(m_urls.List(row)));
}

QString LinkCheckUi::rowToolTip(qsizetype row) const
{
    if (row < 0 || row >= m_urls.ListCount())
        return {};
    const QString url = m_urls.List(row);
    const QString line = DescribeResult(m_checker->results().result(url));
    return line.isEmpty() ? url : url + QLatin1Char('\n') + line;
}

bool LinkCheckUi::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport kept at the start: while the window is destroyed the list may
    // already be gone when its viewport's last events arrive.
    if (event->type() == QEvent::ToolTip && watched == m_viewport &&
        !m_checker->results().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_titles.indexAt(help->pos());
        if (index.isValid()) {
            QToolTip::showText(help->globalPos(), rowToolTip(index.row()), m_titles.viewport(),
                               m_titles.visualRect(index));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvana
