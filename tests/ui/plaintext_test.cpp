// Markup in addresses and messages is shown as the text it is.
#include "fakes.h"
#include "widgets/qtservices.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

using namespace corvana;
using namespace corvana::test;

namespace {

// What a label shows for text: Qt renders anything that looks like markup.
QString Rendered(const QString& text)
{
    // Uses the test Qt itself applies to text of undeclared format: what does not look like markup
    // is shown as it stands, the rest as rendered.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

class PlainText : public WindowTest
{
protected:
    QString hover(int row)
    {
        ListBox& list = window().List1(1);
        const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
        // Sending the event straight to the viewport avoids the hover delay, so the tooltip can be
        // read at once.
        QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
        return QToolTip::text();
    }
};

TEST_F(PlainText, TooltipsShowAddressesAsTheyAre)
{
    start();
    const QStringList urls = {QStringLiteral("<h1>https://bank.example/</h1>"),
                              QStringLiteral("https://a.example/<small>tiny</small>"),
                              QStringLiteral("<img src=/etc/hostname>"),
                              QStringLiteral("https://a.example/?a=1&amp;b=<b>2</b>"),
                              QStringLiteral("https://plain.example/")};
    QStringList titles;
    for (qsizetype i = 0; i < urls.size(); ++i)
        titles << QStringLiteral("t%1").arg(i);
    window().Links().setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
    window().resize(800, 600);
    // The address as a browser reads it: its references decoded, its markup as typed.
    QStringList expected = urls;
    // Only this row differs: &amp; is decoded to &, while the <b> tags stay as typed.
    expected[3] = QStringLiteral("https://a.example/?a=1&b=<b>2</b>");
    for (int row = 0; row < urls.size(); ++row) {
        const QString tip = hover(row);
        EXPECT_EQ(Rendered(tip), expected[row]) << tip.toStdString();
    }
}

TEST(MessageBoxes, ShowTheirTextAsPlainText)
{
    QtMessageBoxes messages;
    // Starts with the wrong value, so the test fails if the label is never found.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    // MsgBox() blocks until the box is closed. The timer is therefore set beforehand and fires
    // inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // This is the object name that QMessageBox gives its text label.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            format = label->textFormat();
            shown = label->text();
        }
        // Without this, MsgBox() would never return.
        box->close();
    });
    const QString text = QStringLiteral("Unable to open \"<h1>x</h1><img src=/etc/hostname>\".");
    messages.MsgBox(text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

} // namespace
