/*
 * Plays the user's part in the program's dialogs: a call is noted down, then answered from a queue
 * that was filled beforehand. An empty queue gives the cancelling or refusing answer and a report
 * through one process-wide callback, which prints to stderr until it is replaced; a file dialog
 * with a standing answer uses that instead. Queues are consumed from the front, so answers must be
 * scripted in the order in which the questions will come.
 */
#include "fakeservices.h"

#include <cstdio>

namespace corvana::test {

namespace {

// Built at the first call, so the callback can be used or replaced from another file's static
// initialisers, whatever their order.
std::function<void(const std::string&)>& Report()
{
    static std::function<void(const std::string&)> report = [](const std::string& what) {
        std::fprintf(stderr, "unscripted: %s\n", what.c_str());
    };
    return report;
}

// The next scripted answer, or what is answered when there is none.
template <typename T> T Next(std::deque<T>& answers, T otherwise, const std::string& what)
{
    if (answers.empty()) {
        ReportUnscripted(what);
        return otherwise;
    }
    // Taken out before pop_front destroys the element.
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

void ReportUnscripted(const std::string& what)
{
    Report()(what);
}

void SetUnscriptedReport(std::function<void(const std::string&)> report)
{
    Report() = std::move(report);
}

// The request is noted before FileName is overwritten, so shown holds what the caller offered and
// not what was picked.
bool FakeDialog::answer(bool save)
{
    shown.push_back({save, DefaultExt, FileName, Filter, FilterIndex, Flags, DialogTitle});
    std::optional<QString> a = always;
    // With x scripted and always set to y, the first call takes x and later ones y.
    if (!answers.empty() || !always)
        a = Next<std::optional<QString>>(answers, std::nullopt,
                                         "a file dialog was shown without a scripted answer");
    // A cancel leaves FileName and FilterIndex as the caller set them.
    if (!a)
        return false;
    FileName = *a;
    if (pickedFilter)
        FilterIndex = pickedFilter;
    return true;
}

void FakeMessages::MsgBox(const QString& text)
{
    texts.push_back(text);
    if (echo)
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
}

SaveChoice FakeMessages::AskToSave(const QString& text, const QString& save)
{
    questions.push_back(text);
    saveCaptions.push_back(save);
    // Cancel unless told otherwise: nothing drops work it did not mean to.
    return Next(choices, SaveChoice::Cancel,
                "asked without a scripted answer: " + text.toStdString());
}

bool FakeMessages::AskToProceed(const QString& text, const QString& action)
{
    proceedQuestions.push_back(text);
    proceedActions.push_back(action);
    return Next(proceeds, false, "asked without a scripted answer: " + text.toStdString());
}

bool FakeMessages::AskToRestore(const QString& text)
{
    restoreQuestions.push_back(text);
    return Next(restores, false, "asked without a scripted answer: " + text.toStdString());
}

DuplicateAnswer
FakeMessages::AskDuplicates(DuplicateRule& rule,
                            const std::function<QString(const DuplicateRule&)>& describe,
                            bool newestOffered, bool folderOffered)
{
    duplicateOffers.emplace_back(newestOffered, folderOffered);
    if (duplicateReplies.empty()) {
        ReportUnscripted("the duplicates dialog opened without a scripted answer");
        return DuplicateAnswer::Cancel;
    }
    const DuplicatesReply reply = duplicateReplies.front();
    duplicateReplies.pop_front();
    // The caller's rule changes even when the reply is Cancel; with no reply scripted it stays as
    // it was passed.
    rule = reply.rule;
    duplicateTexts.push_back(describe(rule));
    return reply.answer;
}

} // namespace corvana::test
